// The data stream module over the capture grabber on a simulated capture
// node: the grabber's capture thread fills the consumer's buffers.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_device/stream_fixture.h"
#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using camera_device_testing::Delivery;
using camera_device_testing::RecordingCamera;
using camera_device_testing::StreamUnderTest;
using grabber_testing::kHeight;
using grabber_testing::kPayload;
using grabber_testing::kWidth;

class StreamOverCaptureGrabber : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(stream_.Open(), GC_ERR_SUCCESS);
        handles_ = stream_.Announce(2, kPayload);
        for (void *handle : handles_)
            ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    }

    grabber_testing::GrabberOnNode rig_;
    RecordingCamera camera_;
    StreamUnderTest stream_{&rig_.grabber(), camera_.SharedCamera()};
    std::vector<void *> handles_;
};

TEST_F(StreamOverCaptureGrabber, FrameOfTheNodeIsDeliveredInTheOldestQueuedBuffer)
{
    ASSERT_TRUE(rig_.emitFrame());
    const Delivery delivery = stream_.Wait();
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    ASSERT_EQ(delivery.handle, handles_[0]);
    EXPECT_FALSE(stream_.Flag(handles_[0], BUFFER_INFO_IS_INCOMPLETE));
    EXPECT_EQ(stream_.BufferInfo<uint64_t>(handles_[0], BUFFER_INFO_FRAMEID), 1u);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles_[0], BUFFER_INFO_SIZE_FILLED), kPayload);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles_[0], BUFFER_INFO_WIDTH), kWidth);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles_[0], BUFFER_INFO_HEIGHT), kHeight);
    const void *base = stream_.BufferInfo<void *>(handles_[0], BUFFER_INFO_BASE);
    EXPECT_TRUE(sim::MatchesFrame(base, kPayload, {kWidth, kHeight, V4L2_PIX_FMT_UYVY}, 0));

    ASSERT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_.ErrorCode(handles_[1]), 15u) << "taken back unfilled";
    EXPECT_FALSE(rig_.grabber().isCapturePrepared());
}

TEST_F(StreamOverCaptureGrabber, CloseWhileCapturingLeavesTheGrabberNoBuffer)
{
    ASSERT_TRUE(rig_.emitFrame());
    ASSERT_EQ(stream_.Close(), GC_ERR_SUCCESS);
    EXPECT_FALSE(rig_.grabber().isCapturePrepared());
    for (uint64_t grabberId : {1, 2})
        EXPECT_EQ(rig_.grabber().RevokeBuffer(grabberId, nullptr), V4lX::kUnknownBuffer) << "buffer " << grabberId;
}

// A format the node cannot capture: the consumer's queueing and start fail
// with the preparation's error, and the node never streams.
TEST(StreamOverCaptureGrabberPreparation, AFormatTheDriverSubstitutedFailsQueueingAndStart)
{
    grabber_testing::GrabberOnNode rig;
    RecordingCamera camera;
    StreamUnderTest stream{&rig.grabber(), camera.SharedCamera()};
    ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS);
    rig.grabber().SetPixelFormat(Pfnc::BayerGR12);
    std::vector<void *> handles = stream.Announce(1, kPayload);

    EXPECT_EQ(stream->QueueBuffer(handles[0]), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    const camera_device_testing::LastError error = camera_device_testing::ReadLastError();
    EXPECT_EQ(error.code, GC_ERR_ERROR);
    EXPECT_EQ(error.text, "Failed to prepare capturing (V4lXApi call failed with error code 0x1)");
    EXPECT_NE(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_FALSE(rig.node().isStreaming());
    EXPECT_EQ(stream.Wait(0).status, GC_ERR_TIMEOUT) << "no frame leaves with a wrong label";
}

} // namespace
