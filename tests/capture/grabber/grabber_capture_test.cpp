// Capture from a simulated node whose frames carry their sequence number.

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using namespace grabber_testing;
using Level = vellog_0_1_2::vellog::LoggerLevel;

class Capture : public ::testing::TestWithParam<uint32_t> {
protected:
    Capture() : rig_(GetParam() | V4L2_CAP_STREAMING) {}

    GrabberOnNode rig_;
    V4lX::StreamGrabber &grabber_ = rig_.grabber();
};

TEST_P(Capture, FramesFillTheOldestQueuedBufferInOrderExactlyOnce)
{
    std::vector<uint64_t> ids = rig_.announce(3);
    rig_.queueAll(ids);
    rig_.startCapture();

    std::vector<V4lX::CompletedBuffer> records;
    for (uint32_t frame = 0; frame < 9; ++frame) {
        ASSERT_TRUE(rig_.emitFrame());
        std::vector<V4lX::CompletedBuffer> got = rig_.retrieve(1);
        ASSERT_EQ(got.size(), 1u);
        const V4lX::CompletedBuffer &record = got.front();
        EXPECT_EQ(record.bufferId, ids[frame % 3]) << "the oldest queued buffer";
        EXPECT_EQ(record.frameId, frame + 1);
        EXPECT_EQ(record.status, V4lX::kSuccess);
        EXPECT_EQ(record.size, kPayload);
        EXPECT_EQ(record.userContext, record.bufferId * 10);
        EXPECT_EQ(record.width, kWidth);
        EXPECT_EQ(record.height, kHeight);
        EXPECT_EQ(record.pixelFormat, Pfnc::YUV422_8_UYVY);
        EXPECT_TRUE(sim::MatchesFrame(record.data, kPayload, {kWidth, kHeight, V4L2_PIX_FMT_UYVY}, frame))
            << "frame " << frame;
        if (!records.empty()) {
            EXPECT_GE(record.timestamp, records.back().timestamp);
        }
        EXPECT_GT(record.timestamp, 0u);
        records.push_back(record);
        ASSERT_EQ(grabber_.QueueBuffer(record.bufferId, record.bufferId * 10), V4lX::kSuccess);
    }
    EXPECT_EQ(grabber_.GetBufferUnderrunCount(), 0u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
    EXPECT_EQ(rig_.retrieveAll().size(), 3u) << "the requeued buffers come back cancelled";
}

TEST_P(Capture, FramesWithoutAQueuedBufferAreDiscardedAndCounted)
{
    V4lxLogCapture log;
    std::vector<uint64_t> ids = rig_.announce(1);
    rig_.queueAll(ids);
    rig_.startCapture();
    ASSERT_TRUE(rig_.emitFrame());
    rig_.retrieve(1);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(rig_.emitFrame());
    EXPECT_TRUE(eventually([&] { return log.countContaining("dropped frames") == 3; }));
    EXPECT_TRUE(
        log.contains(Level::Info, rig_.path() + ": inQueue is empty, discard buffer 3. Total 3 dropped frames"));
    EXPECT_TRUE(eventually([&] { return rig_.node().queuedBufferCount() == V4lX::StreamGrabber::kBufferCount; }))
        << "the driver got every buffer back";

    rig_.node().setFrameFaults({2, 0, std::nullopt}); // every second frame is lost in the driver
    rig_.queueAll({ids[0], rig_.announce(1)[0]});
    for (int frame = 0; frame < 3; ++frame)
        rig_.emitFrame();
    std::vector<V4lX::CompletedBuffer> records = rig_.retrieve(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].frameId, 5u);
    EXPECT_EQ(records[1].frameId, 7u) << "frame 6 was lost in the driver";
    EXPECT_TRUE(eventually([&] { return grabber_.GetBufferUnderrunCount() == 4; }))
        << "three discarded, one missing in the sequence";
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

TEST_P(Capture, ErroneousFramesAreDeliveredFlagged)
{
    rig_.node().setFrameFaults({0, 2, std::nullopt});
    std::vector<uint64_t> ids = rig_.announce(2);
    rig_.queueAll(ids);
    rig_.startCapture();
    rig_.emitFrame();
    rig_.emitFrame();
    std::vector<V4lX::CompletedBuffer> records = rig_.retrieve(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, V4lX::kSuccess);
    EXPECT_EQ(records[1].status, V4lX::kFailure);
    EXPECT_EQ(records[1].frameId, V4lX::CompletedBuffer::kNoFrameId);
    EXPECT_NE(records[1].timestamp, 0u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

TEST_P(Capture, FinishReturnsWaitingBuffersCancelledInQueueOrder)
{
    std::vector<uint64_t> ids = rig_.announce(3);
    rig_.queueAll(ids);
    rig_.startCapture();
    ASSERT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
    EXPECT_EQ(rig_.callback().count(), 3);
    std::vector<V4lX::CompletedBuffer> records = rig_.retrieveAll();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].bufferId, ids[i]);
        EXPECT_EQ(records[i].status, V4lX::kCancelled);
        EXPECT_EQ(records[i].frameId, V4lX::CompletedBuffer::kNoFrameId);
        EXPECT_EQ(records[i].timestamp, 0u);
    }
    EXPECT_FALSE(rig_.node().isStreaming());
    EXPECT_EQ(rig_.node().bufferCount(), 0u);

    // The next capture is not stopped by the wake-up the finish left behind.
    rig_.queueAll(ids);
    ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
    ASSERT_EQ(grabber_.startCapturing(), V4lX::kSuccess);
    ASSERT_TRUE(rig_.emitFrame());
    records = rig_.retrieve(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frameId, 1u) << "a new capture numbers its frames anew";
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

TEST_P(Capture, ASecondStartWhileCapturingIsRefused)
{
    std::vector<uint64_t> ids = rig_.announce(2);
    rig_.queueAll(ids);
    rig_.startCapture();
    EXPECT_EQ(grabber_.startCapturing(), V4lX::kWrongState);
    ASSERT_TRUE(rig_.emitFrame());
    EXPECT_EQ(rig_.retrieve(1).size(), 1u) << "the running capture goes on";
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

TEST_P(Capture, CloseDeviceFinishesARunningCapture)
{
    std::vector<uint64_t> ids = rig_.announce(2);
    rig_.queueAll(ids);
    rig_.startCapture();
    ASSERT_TRUE(rig_.emitFrame());
    rig_.grabber().CloseDevice();
    EXPECT_FALSE(grabber_.isCapturePrepared());
    EXPECT_EQ(rig_.retrieveAll().size(), 2u);
    EXPECT_EQ(rig_.board().os().openDescriptorCount(), 0u);
}

// 316 UYVY pixels are 632 bytes a line; a node that aligns lines to 64
// bytes starts a line every 640.
constexpr uint32_t kPaddedWidth = 316;
constexpr uint32_t kLineBytes = kPaddedWidth * 2;
constexpr uint32_t kLineDistance = 640;
constexpr uint64_t kPackedPayload = uint64_t{kLineBytes} * kHeight;
constexpr sim::LineRules kLinesAlignedTo64Bytes{64, false};

// Starts capturing 316 pixels a line with `count` buffers of the packed
// image queued; the rig's node aligns lines to 64 bytes.
void StartPaddedCapture(GrabberOnNode &rig, std::size_t count)
{
    rig.grabber().SetWidth(kPaddedWidth);
    rig.grabber().SetPayloadSize(kPackedPayload);
    rig.queueAll(rig.announce(count, kPackedPayload));
    rig.startCapture();
    ASSERT_EQ(rig.node().currentFormat().bytesPerLine, kLineDistance);
}

TEST_P(Capture, PaddedLinesArrivePackedInTheConsumersBuffer)
{
    GrabberOnNode rig(GetParam() | V4L2_CAP_STREAMING, 32, kLinesAlignedTo64Bytes);
    ASSERT_NO_FATAL_FAILURE(StartPaddedCapture(rig, 2));

    for (uint32_t frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(rig.emitFrame());
        std::vector<V4lX::CompletedBuffer> got = rig.retrieve(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got.front().width, kPaddedWidth);
        EXPECT_TRUE(
            sim::MatchesFrame(got.front().data, kPackedPayload, {kPaddedWidth, kHeight, V4L2_PIX_FMT_UYVY}, frame))
            << "frame " << frame;
    }
    EXPECT_EQ(rig.grabber().finishCapturing(), V4lX::kSuccess);
}

// A driver reports a transfer cut short with fewer bytes used than the
// image: of padded lines the buffer receives those the frame holds whole,
// packed, and the record's size counts the bytes written into it, not the
// padding received.
TEST_P(Capture, AShortFrameOfPaddedLinesFillsTheBufferWithTheLinesItHoldsWhole)
{
    const struct {
        const char *what;
        uint32_t bytesUsed;
        uint64_t written;
    } cases[] = {
        {"ten lines and part of the next", 10 * kLineDistance + 100, 10 * kLineBytes},
        {"ten lines without the last padding", 9 * kLineDistance + kLineBytes, 10 * kLineBytes},
        {"not one whole line", kLineBytes - 1, 0},
    };
    GrabberOnNode rig(GetParam() | V4L2_CAP_STREAMING, 32, kLinesAlignedTo64Bytes);
    ASSERT_NO_FATAL_FAILURE(StartPaddedCapture(rig, 1));

    const sim::FrameFormat format{kPaddedWidth, kHeight, V4L2_PIX_FMT_UYVY};
    for (uint32_t frame = 0; frame < std::size(cases); ++frame) {
        const auto &testCase = cases[frame];
        SCOPED_TRACE(testCase.what);
        sim::FrameFaults faults;
        faults.truncateFramesTo = testCase.bytesUsed;
        rig.node().setFrameFaults(faults);
        ASSERT_TRUE(rig.emitFrame());
        std::vector<V4lX::CompletedBuffer> got = rig.retrieve(1);
        ASSERT_EQ(got.size(), 1u);
        const V4lX::CompletedBuffer &record = got.front();
        EXPECT_EQ(record.size, testCase.written);
        auto *data = static_cast<unsigned char *>(record.data);
        const std::vector<unsigned char> expected = sim::ExpectedFrame(format, frame);
        EXPECT_TRUE(std::equal(data, data + testCase.written, expected.begin())) << "the whole lines, packed";
        EXPECT_TRUE(std::all_of(data + testCase.written, data + kPackedPayload, [](unsigned char byte) {
            return byte == 0;
        })) << "nothing written after the lines";
        std::fill(data, data + kPackedPayload, 0);
        ASSERT_EQ(rig.grabber().QueueBuffer(record.bufferId, 0), V4lX::kSuccess);
    }
    EXPECT_EQ(rig.grabber().finishCapturing(), V4lX::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(BufferTypes, Capture, ::testing::Values(V4L2_CAP_VIDEO_CAPTURE, V4L2_CAP_VIDEO_CAPTURE_MPLANE),
                         [](const auto &caseInfo) {
                             return caseInfo.param == V4L2_CAP_VIDEO_CAPTURE ? "SinglePlanar" : "MultiPlanar";
                         });

} // namespace
