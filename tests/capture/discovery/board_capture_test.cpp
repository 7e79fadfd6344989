// Capture on every simulated board through the grabber its cameras get: each
// pixel format the board's capture node offers arrives with the right bytes,
// a format or size it cannot deliver fails the preparation with an error
// naming what was asked and what was granted, and lines the node pads arrive
// packed. The i.MX8MM's node stores NV12 line-interleaved, as the ISP sends
// it; every other board's stores NV12.

#include <linux/videodev2.h>

#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/discovery/create_stream_grabber.h"
#include "capture/grabber/capture_pixel_formats.h"
#include "capture/pfnc.h"
#include "capture/pipeline/platform_pipeline_handler_factory.h"
#include "capture/v4l2/image_format.h"
#include "sim/frame_pattern.h"
#include "tests/capture/board_fixture.h"
#include "tests/capture/board_handler_cases.h"
#include "tests/camera_module/yuv420_reference.h"
#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using grabber_testing::CountingCallback;
using grabber_testing::eventually;
using grabber_testing::V4lxLogCapture;
using testing_support::BoardHandlerCase;
using testing_support::camerasOnly;
using testing_support::OnBoard;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// Every PFNC code the grabber can deliver.
const uint32_t kDeliverableFormats[] = {
    Pfnc::Mono8,
    Pfnc::BayerGR8,
    Pfnc::Mono10,
    Pfnc::BayerGR10,
    Pfnc::Mono10p,
    Pfnc::BayerGR10p,
    Pfnc::Mono12,
    Pfnc::BayerGR12,
    Pfnc::Mono12p,
    Pfnc::BayerGR12p,
    Pfnc::Mono16,
    Pfnc::BayerGR16,
    Pfnc::YCbCr420_8_YY_CbCr_Semiplanar,
    Pfnc::YUV422_8_UYVY,
    Pfnc::YUV422_8,
    Pfnc::RGB8,
};

std::unique_ptr<PlatformPipelineHandler> handlerNamed(const std::string &name)
{
    const PlatformPipelineHandlerFactory::Impl factory = PlatformPipelineHandlerFactory::CreateBoardHandlers();
    for (const auto &create : factory.GetCreators()) {
        std::unique_ptr<PlatformPipelineHandler> handler = create();
        if (name == handler->GetName())
            return handler;
    }
    return std::make_unique<PlatformPipelineHandlerSimple>();
}

uint32_t fourccOf(uint32_t pfnc)
{
    return V4lX::CaptureFourccOf(pfnc).value();
}

uint64_t packedSizeOf(uint32_t pfnc, uint32_t width, uint32_t height)
{
    return V4lX::PackedLinesOf(fourccOf(pfnc), width, height).value().imageSize();
}

// The first camera of a board of the case's kind, captured through the grabber
// that discovery makes for it: its handler's quirks and the plain copy.
class BoardCapture : public ::testing::TestWithParam<BoardHandlerCase> {
protected:
    BoardCapture()
        : onBoard_(sim::MakeBoard(GetParam().kind, camerasOnly(1))), camera_(onBoard_.board().cameras().front()),
          handler_(handlerNamed(GetParam().handler)),
          grabber_(GenTLProducer::CreateStreamGrabber(camera_.capturePath, nullptr, handler_->GetQuirks()))
    {
        grabber_->SetBufferAvailableCallback(&callback_);
    }
    ~BoardCapture() override { grabber_->CloseDevice(); }

    // The pixel formats the capture node enumerates.
    std::vector<uint32_t> offeredFourccs()
    {
        std::vector<uint32_t> fourccs;
        int fd = onBoard_.os().open(camera_.capturePath, O_RDWR);
        v4l2_capability capability{};
        onBoard_.os().ioctl(fd, VIDIOC_QUERYCAP, &capability);
        v4l2_fmtdesc description{};
        description.type = (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE
                                                                             : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        while (onBoard_.os().ioctl(fd, VIDIOC_ENUM_FMT, &description) == 0) {
            fourccs.push_back(description.pixelformat);
            ++description.index;
        }
        onBoard_.os().close(fd);
        return fourccs;
    }

    bool offers(uint32_t fourcc)
    {
        const std::vector<uint32_t> fourccs = offeredFourccs();
        return std::find(fourccs.begin(), fourccs.end(), fourcc) != fourccs.end();
    }

    void configure(uint32_t pfnc, uint32_t width, uint32_t height, uint64_t payload)
    {
        grabber_->SetWidth(width);
        grabber_->SetHeight(height);
        grabber_->SetPixelFormat(pfnc);
        grabber_->SetPayloadSize(payload);
    }

    // One frame captured into a consumer buffer of `payload` bytes arrives as
    // the node wrote it, without the padding between its lines.
    void expectOneFrameArrivesPacked(uint32_t pfnc, uint64_t payload)
    {
        std::vector<unsigned char> memory(payload, 0xEE);
        const int delivered = callback_.count();
        uint64_t id = 0;
        ASSERT_EQ(grabber_->OpenDevice(), V4lX::kSuccess);
        ASSERT_EQ(grabber_->AnnounceBuffer(memory.data(), payload, &id), V4lX::kSuccess);
        ASSERT_EQ(grabber_->QueueBuffer(id, 0), V4lX::kSuccess);
        ASSERT_EQ(grabber_->prepareCapturing(), V4lX::kSuccess);
        ASSERT_EQ(grabber_->startCapturing(), V4lX::kSuccess);
        sim::VideoNode &node = *camera_.capture;
        ASSERT_TRUE(eventually([&] { return node.queuedBufferCount() > 0; }));
        ASSERT_TRUE(node.emitFrame());
        ASSERT_TRUE(eventually([&] { return callback_.count() > delivered; }));
        V4lX::CompletedBuffer record{};
        ASSERT_EQ(grabber_->RetrieveBuffer(&record, nullptr), V4lX::kSuccess);
        EXPECT_EQ(record.status, V4lX::kSuccess);
        EXPECT_EQ(record.pixelFormat, pfnc);
        const sim::NodeFormat stored = camera_.capture->currentFormat();
        EXPECT_TRUE(sim::MatchesFrame(storedImage(pfnc, memory).data(), payload,
                                      {stored.width, stored.height, stored.pixelFormat}, 0))
            << "the image differs from the node's";
        EXPECT_EQ(grabber_->finishCapturing(), V4lX::kSuccess);
        EXPECT_EQ(grabber_->RevokeBuffer(id, nullptr), V4lX::kSuccess);
    }

    // The image the camera sent, from what the node stored: on the board
    // whose handler asks for the conversion of the ISP's YUV 4:2:0 output,
    // NV12 arrives line-interleaved as the CSI-2 link carries it.
    std::vector<unsigned char> storedImage(uint32_t pfnc, const std::vector<unsigned char> &memory) const
    {
        if (pfnc != Pfnc::YCbCr420_8_YY_CbCr_Semiplanar || handler_->GetQuirks().convertYuv420 == 0)
            return memory;
        return testing_support::ReferenceNv12(memory.data(), kWidth, kHeight);
    }

    OnBoard onBoard_;
    const sim::PlacedCamera &camera_;
    std::unique_ptr<PlatformPipelineHandler> handler_;
    std::unique_ptr<IStreamGrabber> grabber_;
    CountingCallback callback_;
    V4lxLogCapture log_;
};

TEST_P(BoardCapture, TheHandlersFormatsAreOnesTheBoardOffers)
{
    if (std::string(GetParam().handler) == PlatformPipelineHandlerSimple::kName)
        GTEST_SKIP() << "the generic handler accepts every format and leaves the refusal to the driver";
    for (uint32_t pfnc : kDeliverableFormats) {
        if (handler_->IsPixelFormatSupported(pfnc, camera_.capturePath)) {
            EXPECT_TRUE(offers(fourccOf(pfnc))) << std::hex << "PFNC 0x" << pfnc;
        }
    }
}

TEST_P(BoardCapture, EachOfferedFormatStreamsTheNodesBytes)
{
    for (uint32_t pfnc : kDeliverableFormats) {
        if (!offers(fourccOf(pfnc)))
            continue;
        SCOPED_TRACE(V4L2::FourccText(fourccOf(pfnc)));
        const uint64_t payload = packedSizeOf(pfnc, kWidth, kHeight);
        configure(pfnc, kWidth, kHeight, payload);
        expectOneFrameArrivesPacked(pfnc, payload);
    }
}

TEST_P(BoardCapture, AFormatTheBoardCannotDeliverFailsWithWhatWasAskedAndGranted)
{
    const std::string substitute = V4L2::FourccText(offeredFourccs().front());
    ASSERT_EQ(grabber_->OpenDevice(), V4lX::kSuccess);
    for (uint32_t pfnc : kDeliverableFormats) {
        if (offers(fourccOf(pfnc)))
            continue;
        SCOPED_TRACE(V4L2::FourccText(fourccOf(pfnc)));
        const std::string error = camera_.capturePath + ": Driver granted pixel format " + substitute + " instead of " +
                                  V4L2::FourccText(fourccOf(pfnc)) + ": Width=640 (exp=640)";
        const std::size_t before = log_.countContaining(error);
        configure(pfnc, kWidth, kHeight, packedSizeOf(pfnc, kWidth, kHeight));
        EXPECT_EQ(grabber_->prepareCapturing(), V4lX::kFailure);
        EXPECT_EQ(log_.countContaining(error), before + 1);
        EXPECT_FALSE(grabber_->isCapturePrepared());
    }
}

TEST_P(BoardCapture, ASizeTheBoardCannotDeliverFails)
{
    constexpr uint32_t kTooWide = 8192;
    const uint32_t pfnc = offers(V4L2_PIX_FMT_UYVY) ? Pfnc::YUV422_8_UYVY : Pfnc::YUV422_8;
    ASSERT_EQ(grabber_->OpenDevice(), V4lX::kSuccess);
    configure(pfnc, kTooWide, kHeight, packedSizeOf(pfnc, kTooWide, kHeight));
    EXPECT_EQ(grabber_->prepareCapturing(), V4lX::kFailure);
    EXPECT_EQ(log_.countContaining(" (exp=8192) Height=480 (exp=480) Bytesperline="), 1u);
    EXPECT_FALSE(camera_.capture->isStreaming());
}

TEST_P(BoardCapture, LinesOfAWidthOffTheNodesAlignmentArrivePacked)
{
    // 1000 pixels of packed YUV 4:2:2 are 2000 bytes a line, which a node
    // that aligns its lines to 64 or 256 bytes pads.
    constexpr uint32_t kOddWidth = 1000;
    const uint32_t pfnc = offers(V4L2_PIX_FMT_UYVY) ? Pfnc::YUV422_8_UYVY : Pfnc::YUV422_8;
    configure(pfnc, kOddWidth, kHeight, packedSizeOf(pfnc, kOddWidth, kHeight));
    expectOneFrameArrivesPacked(pfnc, packedSizeOf(pfnc, kOddWidth, kHeight));
    const bool tegra = std::string(GetParam().handler).rfind("nvidia-", 0) == 0;
    EXPECT_EQ(camera_.capture->currentFormat().bytesPerLine, tegra ? 2048u : 2000u);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardCapture, ::testing::ValuesIn(testing_support::kBoardHandlerCases),
                         testing_support::BoardTestName());

} // namespace
