// The simulated-board library on the i.MX8MM board, whose CSI bridge stores
// the ISP's YUV 4:2:0 output line-interleaved as the CSI-2 link carries it:
// a consumer that chooses NV12 still receives the camera's image as NV12,
// converted by the camera module on the way, and packed YUV 4:2:2 arrives as
// the camera sent it.

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/consumer/simulated_board_fixture.h"

namespace consumer_test {
namespace {

constexpr uint32_t kNv12 = 0x020C0112; // YCbCr420_8_YY_CbCr_Semiplanar
constexpr uint32_t kUyvy = 0x0210001F; // YUV422_8_UYVY

class SimulatedImx8mmTest : public SimulatedBoardTest {
protected:
    SimulatedImx8mmTest() : SimulatedBoardTest(SimulatedBoardProducer(SimulatedBoardChoice{"imx8mm", 1, ""})) {}

    // One image of the pixel format, `payload` bytes, received into the
    // consumer's memory.
    std::vector<uint8_t> ReceiveOneImage(uint32_t pixelFormat, size_t payload)
    {
        std::vector<uint8_t> memory(payload, 0xEE);
        EXPECT_EQ(WriteUInt32(hRemote_, kWidthRegister, kStreamWidth), GC_ERR_SUCCESS);
        EXPECT_EQ(WriteUInt32(hRemote_, kHeightRegister, kStreamHeight), GC_ERR_SUCCESS);
        EXPECT_EQ(WriteUInt32(hRemote_, kPixelFormatRegister, pixelFormat), GC_ERR_SUCCESS);
        DS_HANDLE hStream = OpenStream(hDevice_);
        EVENT_HANDLE hEvent = nullptr;
        BUFFER_HANDLE hBuffer = nullptr;
        EXPECT_EQ(StreamInfoNumber(hStream, STREAM_INFO_PAYLOAD_SIZE), payload);
        EXPECT_EQ(gentl_.GCRegisterEvent(hStream, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSAnnounceBuffer(hStream, memory.data(), memory.size(), nullptr, &hBuffer), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSQueueBuffer(hStream, hBuffer), GC_ERR_SUCCESS);
        EXPECT_EQ(StartAcquisition(hStream), GC_ERR_SUCCESS);

        EVENT_NEW_BUFFER_DATA record{};
        size_t size = sizeof record;
        EXPECT_EQ(gentl_.EventGetData(hEvent, &record, &size, kLongWait), GC_ERR_SUCCESS);
        EXPECT_EQ(record.BufferHandle, hBuffer);
        EXPECT_EQ(BufferInfoNumber(hStream, hBuffer, BUFFER_INFO_SIZE_FILLED), payload);
        EXPECT_EQ(BufferInfoNumber(hStream, hBuffer, BUFFER_INFO_PIXELFORMAT), pixelFormat);

        EXPECT_EQ(StopAcquisition(hStream), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSFlushQueue(hStream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSRevokeBuffer(hStream, hBuffer, nullptr, nullptr), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSClose(hStream), GC_ERR_SUCCESS);
        return memory;
    }

    // The image is the one the simulated camera made for its frame.
    static void ExpectTheCamerasImage(const std::vector<uint8_t> &image, uint32_t fourcc)
    {
        const sim::FrameFormat format{kStreamWidth, kStreamHeight, fourcc};
        const std::optional<uint32_t> frameNumber = sim::ReadFrameNumber(image.data(), image.size(), format);
        ASSERT_TRUE(frameNumber.has_value()) << "no frame of the camera";
        EXPECT_TRUE(sim::MatchesFrame(image.data(), image.size(), format, *frameNumber))
            << "the image differs from the camera's frame " << *frameNumber;
    }
};

TEST_F(SimulatedImx8mmTest, Nv12ArrivesAsTheCamerasNv12Image)
{
    ExpectTheCamerasImage(ReceiveOneImage(kNv12, size_t{kStreamWidth} * kStreamHeight * 3 / 2), V4L2_PIX_FMT_NV12);
}

TEST_F(SimulatedImx8mmTest, PackedYuv422ArrivesAsTheCameraSentIt)
{
    ExpectTheCamerasImage(ReceiveOneImage(kUyvy, size_t{kStreamWidth} * kStreamHeight * 2), V4L2_PIX_FMT_UYVY);
}

} // namespace
} // namespace consumer_test
