#include <poll.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "capture/v4l2/error.h"
#include "capture/v4l2/video_device.h"
#include "sim/frame_pattern.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::camerasOnly;
using testing_support::OnBoard;

constexpr double kFastFrameRate = 250.0;
constexpr int kGenerousWaitMs = 10000;

bool waitReadable(int fd)
{
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, kGenerousWaitMs) == 1;
}

// Streams from the first capture node of a board whose frame sources run on
// their own threads.
class Streaming : public ::testing::TestWithParam<sim::BoardKind> {
protected:
    Streaming() : onBoard_(sim::MakeBoard(GetParam(), camerasOnly(1, kFastFrameRate)))
    {
        const sim::PlacedCamera &camera = onBoard_.board().cameras().front();
        node_ = camera.capture;
        path_ = camera.capturePath;
        device_ = V4L2::OpenVideoDevice(path_, V4L2::StandardBufferTypeSelector);
        v4l2_format format = device_->GetFormat();
        V4L2::ImageFormat image = V4L2::ImageFormatOf(format);
        image.width = 640;
        image.height = 480;
        // Left to the driver: some keep a larger line distance asked for.
        image.bytesPerLine = 0;
        image.imageSize = 0;
        V4L2::SetImageFormat(format, image);
        device_->SetFormat(format);
        buffers_ = device_->RequestBuffers(4);
        for (auto &buffer : buffers_)
            device_->QueueBuffer(*buffer);
    }

    // Dequeues, checks and requeues frames until `count` arrived.
    std::vector<uint32_t> collect(std::size_t count)
    {
        std::vector<uint32_t> sequences;
        while (sequences.size() < count) {
            if (!waitReadable(device_->GetFd())) {
                ADD_FAILURE() << "no frame became ready";
                break;
            }
            while (sequences.size() < count) {
                V4L2::VideoBuffer *buffer = device_->DequeueBuffer();
                if (buffer == nullptr)
                    break;
                const auto &plane = buffer->GetPlanes()[0];
                uint32_t sequence = buffer->GetFrameInfo().sequence;
                const sim::NodeFormat format = node_->currentFormat();
                EXPECT_TRUE(sim::MatchesFrame(plane.address, plane.bytesUsed,
                                              {format.width, format.height, format.pixelFormat}, sequence));
                sequences.push_back(sequence);
                device_->QueueBuffer(*buffer);
            }
        }
        return sequences;
    }

    OnBoard onBoard_;
    std::shared_ptr<sim::VideoNode> node_;
    std::string path_;
    std::unique_ptr<V4L2::VideoDevice> device_;
    std::vector<std::unique_ptr<V4L2::VideoBuffer>> buffers_;
};

TEST_P(Streaming, FramesArriveInOrderAndWakeTheDescriptor)
{
    device_->StreamOn();
    std::vector<uint32_t> sequences = collect(12);
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_GT(sequences[i], sequences[i - 1]);
    device_->StreamOff();
    EXPECT_FALSE(node_->isStreaming());
    try {
        device_->DequeueBuffer();
        ADD_FAILURE() << "a dequeue after stream off succeeded";
    } catch (const V4L2::Error &error) {
        EXPECT_EQ(error.code().value(), EINVAL) << "stream off returns every buffer and ends the waiting";
    }
}

TEST_P(Streaming, DroppedFramesLeaveGapsInTheSequence)
{
    node_->setFrameFaults({3, 0, std::nullopt});
    device_->StreamOn();
    std::vector<uint32_t> sequences = collect(8);
    for (uint32_t sequence : sequences)
        EXPECT_NE((sequence + 1) % 3, 0u) << "every third frame is lost";
    device_->StreamOff();
}

TEST_P(Streaming, ADeviceThatDisappearsFailsTheNextDequeue)
{
    node_->setFrameFaults({0, 0, 3});
    device_->StreamOn();
    std::size_t frames = 0;
    try {
        for (;;) {
            ASSERT_TRUE(waitReadable(device_->GetFd()));
            while (V4L2::VideoBuffer *buffer = device_->DequeueBuffer()) {
                ++frames;
                device_->QueueBuffer(*buffer);
            }
        }
    } catch (const V4L2::Error &error) {
        EXPECT_EQ(error.code().value(), ENODEV) << error.what();
    }
    EXPECT_LE(frames, 3u);
    EXPECT_EQ(onBoard_.os().device(path_), nullptr) << "the node left the file system";
    EXPECT_THROW(V4L2::OpenVideoDevice(path_, V4L2::StandardBufferTypeSelector), V4L2::Error);
}

TEST_P(Streaming, ClosingTheDeviceStopsItsFrameSource)
{
    device_->StreamOn();
    collect(2);
    device_.reset();
    buffers_.clear();
    EXPECT_FALSE(node_->isStreaming());
    EXPECT_EQ(node_->bufferCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, Streaming, ::testing::Values(sim::BoardKind::Imx8mpIsi, sim::BoardKind::Tegra194),
                         [](const auto &caseInfo) {
                             return caseInfo.param == sim::BoardKind::Imx8mpIsi ? "Isi" : "Tegra";
                         });

} // namespace
