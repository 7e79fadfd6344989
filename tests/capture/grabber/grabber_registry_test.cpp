// Buffer registry, device opening and preparation: no capture runs.

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using namespace grabber_testing;
using Level = vellog_0_1_2::vellog::LoggerLevel;

// Each test gets a fresh rig with nothing announced and no device open.
class Registry : public ::testing::Test {
protected:
    GrabberOnNode rig_;
    V4lX::StreamGrabber &grabber_ = rig_.grabber();
};

TEST_F(Registry, IdentifiersCountFromOneAndAreNeverReusedWhileRegistered)
{
    // Identifiers start at 1 and go up by one per announcement.
    EXPECT_EQ(rig_.announce(3), (std::vector<uint64_t>{1, 2, 3}));
    // Revoking 2 frees that identifier while 1 and 3 stay registered.
    ASSERT_EQ(grabber_.RevokeBuffer(2, nullptr), V4lX::kSuccess);
    ASSERT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    EXPECT_EQ(rig_.announce(2), (std::vector<uint64_t>{2, 4})) << "the counter restarts but skips 1 and 3";
}

TEST_F(Registry, UnknownIdentifiersAndMissingOutputsAreRefused)
{
    // Nothing is announced, so identifier 7 is unknown to both queue and revoke.
    EXPECT_EQ(grabber_.QueueBuffer(7, 0), V4lX::kUnknownBuffer);
    EXPECT_EQ(grabber_.RevokeBuffer(7, nullptr), V4lX::kUnknownBuffer);
    // A missing output pointer is refused with the same result as an unknown identifier.
    EXPECT_EQ(grabber_.AnnounceBuffer(nullptr, 16, nullptr), V4lX::kUnknownBuffer);
    EXPECT_EQ(grabber_.RetrieveBuffer(nullptr, nullptr), V4lX::kUnknownBuffer);
    V4lX::CompletedBuffer record{};
    // With a valid output but nothing completed, the result is kNoCompletedBuffer instead.
    EXPECT_EQ(grabber_.RetrieveBuffer(&record, nullptr), V4lX::kNoCompletedBuffer);
}

TEST_F(Registry, AQueuedBufferCanBeNeitherQueuedAgainNorRevoked)
{
    std::vector<uint64_t> ids = rig_.announce(1);
    ASSERT_EQ(grabber_.QueueBuffer(ids[0], 5), V4lX::kSuccess);
    // A queued buffer is refused a second queueing rather than being queued twice.
    EXPECT_EQ(grabber_.QueueBuffer(ids[0], 6), V4lX::kWrongState);
    void *data = nullptr;
    EXPECT_EQ(grabber_.RevokeBuffer(ids[0], &data), V4lX::kWrongState);
    // The refused revoke leaves the output pointer untouched.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(grabber_.RevokeBuffer(ids[0], nullptr), V4lX::kWrongState) << "it stays registered";
}

TEST_F(Registry, ABufferSmallerThanThePayloadIsRefusedWhenQueued)
{
    // One byte short of the 153600-byte payload: announcing succeeds, queueing fails, and the
    // buffer can still be revoked.
    std::vector<uint64_t> ids = rig_.announce(1, kPayload - 1);
    EXPECT_EQ(grabber_.QueueBuffer(ids[0], 0), V4lX::kFailure);
    EXPECT_EQ(grabber_.RevokeBuffer(ids[0], nullptr), V4lX::kSuccess);
}

TEST_F(Registry, RevokeHandsBackTheMemory)
{
    std::vector<uint64_t> ids = rig_.announce(1);
    void *data = nullptr;
    // The revoke hands back a non-null memory pointer through `data`; afterwards the identifier is
    // unknown.
    ASSERT_EQ(grabber_.RevokeBuffer(ids[0], &data), V4lX::kSuccess);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(grabber_.RevokeBuffer(ids[0], &data), V4lX::kUnknownBuffer);
}

TEST_F(Registry, OpenRefusesMissingPathsAndFilesThatAreNoDevices)
{
    V4lxLogCapture log;
    // A separate grabber on a path for which the board created no node.
    auto missing = V4lX::StreamGrabber("/dev/video99", [](const std::string &path) {
        return V4L2::OpenVideoDevice(path, V4L2::StandardBufferTypeSelector);
    });
    EXPECT_EQ(missing.OpenDevice(), V4lX::kFailure);
    EXPECT_EQ(log.countContaining("There is no /dev/video99 device. (2 "), 1u);

    // A regular file on the simulated OS, so opening must find that it is no character device.
    rig_.board().os().addFile("/tmp/not-a-device", "x");
    auto regular = V4lX::StreamGrabber("/tmp/not-a-device", [](const std::string &path) {
        return V4L2::OpenVideoDevice(path, V4L2::StandardBufferTypeSelector);
    });
    EXPECT_EQ(regular.OpenDevice(), V4lX::kFailure);
    EXPECT_TRUE(log.contains(Level::Error, "Device /tmp/not-a-device is not a valid character device"));

    // The node's open fails with EACCES, and the grabber logs that failure once.
    rig_.node().failOpen(EACCES);
    EXPECT_EQ(grabber_.OpenDevice(), V4lX::kFailure);
    EXPECT_EQ(log.countContaining("Could not open " + rig_.path() + ": Failed to open device"), 1u);
}

TEST_F(Registry, StateRefusals)
{
    // Walks the state order of open, prepare, start and finish; each call made out of order is
    // refused with kWrongState.
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kWrongState) << "no device open";
    ASSERT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    EXPECT_EQ(grabber_.startCapturing(), V4lX::kWrongState);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kWrongState);
    ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
    EXPECT_TRUE(grabber_.isCapturePrepared());
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kWrongState);
    EXPECT_EQ(grabber_.OpenDevice(), V4lX::kWrongState) << "the device stays while prepared";
    // Finishing is allowed right after preparing, without a start, and undoes the preparation.
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
    EXPECT_FALSE(grabber_.isCapturePrepared());
    EXPECT_EQ(rig_.node().bufferCount(), 0u) << "finish frees the driver's buffers";
    grabber_.CloseDevice();
    // Closing leaves no descriptor open on the simulated OS.
    EXPECT_EQ(rig_.board().os().openDescriptorCount(), 0u);
}

TEST_F(Registry, SettersLogTheirValues)
{
    V4lxLogCapture log;
    grabber_.SetPixelFormat(Pfnc::YUV422_8_UYVY);
    grabber_.SetScalingEnable(true);
    grabber_.SetPayloadSize(12);
    // Setters log their argument at Verbose level, prefixed with the device path.
    EXPECT_TRUE(log.contains(Level::Verbose, rig_.path() + ": SetPixelFormat: pixelFormatPfncValue=0x210001f"));
    EXPECT_TRUE(log.contains(Level::Verbose, rig_.path() + ": SetScalingEnable: scalingEnable=true"));
    // The payload setter's value reads back unchanged.
    EXPECT_EQ(grabber_.GetPayloadSize(), 12u);
}

// Records what the grabber configures its image-processing step with.
class RecordingProcessing final : public IImageProcessing {
public:
    // Throws before recording when `refuse` is set, so source and destination keep their zero
    // values; a later test relies on that.
    void Configure(const ImageProperties &from, const ImageProperties &to) override
    {
        if (refuse)
            throw std::invalid_argument("no step for this pair");
        source = from;
        destination = to;
    }
    // No capture runs in these tests, so Process and WrittenSize only satisfy the interface.
    bool Process(const void *, void *, uint64_t) override { return true; }
    uint64_t WrittenSize() const override { return 0; }

    bool refuse = false;
    ImageProperties source{};
    ImageProperties destination{};
};

class Preparation : public Registry {
protected:
    Preparation()
    {
        // Every Preparation test starts with the recording step installed and the device open.
        grabber_.SetImageProcessing(processing_);
        EXPECT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    }

    // A failed preparation leaves nothing behind and can be retried.
    void expectCleanFailure()
    {
        EXPECT_FALSE(grabber_.isCapturePrepared());
        EXPECT_EQ(rig_.node().bufferCount(), 0u);
    }

    std::shared_ptr<RecordingProcessing> processing_ = std::make_shared<RecordingProcessing>();
    // Lives as long as the test, so the messages of the whole test are captured.
    V4lxLogCapture log_;
};

TEST_F(Preparation, RequestsTheV4l2FormatOfThePixelFormat)
{
    struct Case {
        uint32_t pfnc;
        uint32_t fourcc;
    };
    // Each PFNC format paired with the fourcc it must request from the driver.
    const Case cases[] = {{Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY}, {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV}};
    for (const Case &c : cases) {
        grabber_.SetPixelFormat(c.pfnc);
        ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
        EXPECT_EQ(rig_.node().currentFormat().pixelFormat, c.fourcc);
        EXPECT_EQ(rig_.node().bufferCount(), V4lX::StreamGrabber::kBufferCount);
        // The processing step is configured to convert from the driver's fourcc to the PFNC
        // format, at the same size.
        EXPECT_EQ(processing_->source.pixelFormat, c.fourcc);
        EXPECT_EQ(processing_->destination.pixelFormat, c.pfnc);
        EXPECT_EQ(processing_->source.bufferSize, kPayload);
        EXPECT_EQ(processing_->source.bytesPerLine, 0u) << "unpadded lines follow one another";
        EXPECT_EQ(processing_->destination.width, kWidth);
        // Finishing frees the driver buffers, which lets the next case prepare again.
        ASSERT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
    }
}

TEST_F(Preparation, RefusesAPixelFormatItCannotCapture)
{
    grabber_.SetPixelFormat(Pfnc::BayerRG8);
    grabber_.SetWidth(640);
    // The node offers no Bayer format, so the preparation fails before any format is set.
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure);
    EXPECT_TRUE(
        log_.contains(Level::Error, rig_.path() + ": Failed, didn't get correct pixelformat. PFNC value is 0x1080009"));
    EXPECT_EQ(rig_.node().currentFormat().width, kWidth) << "no format was set";
    expectCleanFailure();
}

TEST_F(Preparation, RefusesWhatTheDriverGrantsDifferently)
{
    struct Case {
        uint32_t width;
        uint64_t payload;
        const char *line;
    };
    // First case: the grabber asks for width 319 and a payload of 319 * 240 * 2 = 153120, and the
    // driver grants 318 with 636-byte lines and 318 * 240 * 2 = 152640 bytes. Second case: the
    // width fits, but the payload of 153601 is one byte more than the granted 153600.
    const Case cases[] = {
        {kWidth - 1, (kWidth - 1) * kHeight * 2,
         "Width=318 (exp=319) Height=240 (exp=240) Bytesperline=636 Size=152640 (exp=153120)"},
        {kWidth, kPayload + 1, "Width=320 (exp=320) Height=240 (exp=240) Bytesperline=640 Size=153600 (exp=153601)"},
    };
    for (const Case &c : cases) {
        grabber_.SetWidth(c.width);
        grabber_.SetPayloadSize(c.payload);
        EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure);
        EXPECT_TRUE(log_.contains(Level::Error, rig_.path() + ": " + c.line)) << c.line;
        expectCleanFailure();
    }
    // Width and payload that match what the driver grants let the next preparation succeed.
    grabber_.SetWidth(kWidth);
    grabber_.SetPayloadSize(kPayload);
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess) << "a failed preparation can be retried";
}

TEST_F(Preparation, RefusesAPixelFormatTheDriverSubstituted)
{
    // The node captures no 10-bit raw frames and answers with its first format
    // of the same size, so only the pixel format tells the refusal.
    grabber_.SetPixelFormat(Pfnc::Mono10);
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure);
    EXPECT_TRUE(log_.contains(Level::Error, rig_.path() +
                                                ": Driver granted pixel format UYVY instead of BG10: Width=320 "
                                                "(exp=320) Height=240 (exp=240) Bytesperline=640 Size=153600 "
                                                "(exp=153600)"));
    expectCleanFailure();
    EXPECT_EQ(processing_->source.pixelFormat, 0u) << "the processing step was not configured";
}

TEST_F(Preparation, StopsAStreamThatHoldsTheFormat)
{
    // The first S_FMT fails as busy; the grabber turns streaming off and sets the format again, so
    // the preparation still succeeds.
    rig_.node().failIoctl(VIDIOC_S_FMT, EBUSY, 1);
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
    EXPECT_TRUE(log_.contains(Level::Info,
                              rig_.path() +
                                  ": Can't set capture image format while stream is still on --> stopping stream now"));
    EXPECT_TRUE(log_.contains(Level::Verbose, rig_.path() + ": PrepareLowLevelCaptureEngine: VIDIOC_STREAMOFF"));
}

TEST_F(Preparation, DeviceFailuresLeaveNothingMapped)
{
    struct Case {
        unsigned long request;
        int after;
    };
    // G_FMT, S_FMT, REQBUFS, and QUERYBUF of the third buffer.
    const Case cases[] = {{VIDIOC_G_FMT, 0}, {VIDIOC_S_FMT, 0}, {VIDIOC_REQBUFS, 0}, {VIDIOC_QUERYBUF, 2}};
    for (const Case &c : cases) {
        // Each request fails once, after `after` calls of the same request have passed; for
        // QUERYBUF, two buffers are queried before the third call fails.
        rig_.node().failIoctl(c.request, EIO, 1, c.after);
        EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure);
        expectCleanFailure();
    }
    // Every injected failure has been used up, so this preparation succeeds.
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
}

TEST_F(Preparation, AnImageProcessingStepThatRefusesThePairFailsThePreparation)
{
    processing_->refuse = true;
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure);
    // The thrown exception's message is appended to the logged error.
    EXPECT_TRUE(log_.contains(Level::Error, rig_.path() + ": Failed to prepare capturing: no step for this pair"));
    expectCleanFailure();

    // Without any processing step the preparation fails too.
    grabber_.SetImageProcessing(nullptr);
    EXPECT_EQ(grabber_.prepareCapturing(), V4lX::kFailure) << "no step at all";
    expectCleanFailure();
}

TEST(PreparationLimits, PaddedLinesAreAcceptedWhenTheirImageIsThePayload)
{
    V4lxLogCapture log;
    // 316 UYVY pixels are 632 bytes, which the node's lines round up to 640.
    constexpr uint32_t kPaddedWidth = 316;
    // 316 * 240 * 2 = 151680 bytes, the image with its lines packed.
    constexpr uint64_t kPackedPayload = uint64_t{kPaddedWidth} * kHeight * 2;
    GrabberOnNode rig(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 32, {64, false});
    auto processing = std::make_shared<RecordingProcessing>();
    rig.grabber().SetImageProcessing(processing);
    rig.grabber().SetWidth(kPaddedWidth);
    ASSERT_EQ(rig.grabber().OpenDevice(), V4lX::kSuccess);

    // One byte more than the packed image is refused, even though the driver's padded buffer of
    // 640 * 240 = 153600 bytes would hold it.
    rig.grabber().SetPayloadSize(kPackedPayload + 1);
    EXPECT_EQ(rig.grabber().prepareCapturing(), V4lX::kFailure) << "the payload is not the packed image";
    EXPECT_TRUE(log.contains(Level::Error, rig.path() + ": Width=316 (exp=316) Height=240 (exp=240) Bytesperline=640 "
                                                        "Size=153600 (exp=151681)"));

    rig.grabber().SetPayloadSize(kPackedPayload);
    // The source keeps the driver's 640-byte stride while the destination is packed at 632 bytes;
    // both sizes are the packed image.
    ASSERT_EQ(rig.grabber().prepareCapturing(), V4lX::kSuccess);
    EXPECT_EQ(processing->source.bytesPerLine, 640u);
    EXPECT_EQ(processing->source.bufferSize, kPackedPayload);
    EXPECT_EQ(processing->destination.bytesPerLine, 632u);
    EXPECT_EQ(processing->destination.bufferSize, kPackedPayload);
    EXPECT_TRUE(log.contains(Level::Verbose,
                             rig.path() + ": Lines of 632 bytes arrive 640 bytes apart and are copied one by one"));
}

TEST(PreparationLimits, TooFewDriverBuffersAreRefusedAndFreed)
{
    V4lxLogCapture log;
    // The node grants at most one buffer, fewer than the grabber needs.
    GrabberOnNode rig(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 1);
    ASSERT_EQ(rig.grabber().OpenDevice(), V4lX::kSuccess);
    EXPECT_EQ(rig.grabber().prepareCapturing(), V4lX::kFailure);
    EXPECT_TRUE(log.contains(Level::Error, rig.path() + ": Insufficient buffer memory. Could require only 1 buffers."));
    EXPECT_EQ(rig.node().bufferCount(), 0u);
    EXPECT_FALSE(rig.grabber().isCapturePrepared());
}

TEST(PreparationLimits, MultiPlanarNodesArePreparedThroughTheirFirstPlane)
{
    // A node that captures only through the multi-planar interface.
    GrabberOnNode rig(V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING);
    ASSERT_EQ(rig.grabber().OpenDevice(), V4lX::kSuccess);
    EXPECT_EQ(rig.grabber().prepareCapturing(), V4lX::kSuccess);
    // The format set on the node carries the full 153600-byte payload.
    EXPECT_EQ(rig.node().currentFormat().imageSize, kPayload);
}

} // namespace
