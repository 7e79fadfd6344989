// Faults of the device and races between the host and the grab thread.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using namespace grabber_testing;
using Level = vellog_0_1_2::vellog::LoggerLevel;

// Each test gets a fresh rig, a reference to its grabber and the identifiers of the buffers it
// announced.
class Faults : public ::testing::Test {
protected:
    // Announces `count` buffers and queues every one before opening, preparing and starting, so
    // the driver has buffers as soon as streaming is on.
    void startWithQueued(std::size_t count)
    {
        ids_ = rig_.announce(count);
        rig_.queueAll(ids_);
        rig_.startCapture();
    }

    GrabberOnNode rig_;
    // Initialized after rig_ because members are initialized in declaration order; it stays valid
    // because the rig owns the grabber for the fixture's lifetime.
    V4lX::StreamGrabber &grabber_ = rig_.grabber();
    std::vector<uint64_t> ids_;
};

TEST_F(Faults, ADeviceThatDisappearsMidStreamNeitherHangsNorSpinsNorLosesBuffers)
{
    V4lxLogCapture log;
    startWithQueued(4);
    // One frame goes through before the unplug, so one of the four buffers is already back with
    // the host.
    ASSERT_TRUE(rig_.emitFrame());
    ASSERT_EQ(rig_.retrieve(1).size(), 1u);

    rig_.board().unplug(rig_.path());
    // The grab thread pauses longer after every failed retry. A thread that
    // retried at once would log thousands of failures before two of them
    // were half its longest pause apart.
    const std::string failure = "VIDIOC_DQBUF failed";
    // latestGapContaining stays zero until two failures are logged, so this wait cannot pass
    // before the retries have begun.
    ASSERT_TRUE(eventually([&] { return log.latestGapContaining(failure) >= V4lX::CaptureLoop::kMaxPause / 2; }));
    // Fewer than 30 failures before that gap appears shows the pause grows after each retry rather
    // than staying short.
    EXPECT_LT(log.countContaining(failure), 30u);
    // The exact text, with the path and the system message, is logged at Error level exactly once.
    EXPECT_EQ(log.count(Level::Error, rig_.path() + ": VIDIOC_DQBUF failed: No such device"), 1u)
        << "repeats only at Debug";

    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kFailure) << "streaming could not be switched off";
    // Four buffers were queued and one was retrieved before the unplug, so the remaining three
    // must all return, each cancelled.
    std::vector<V4lX::CompletedBuffer> records = rig_.retrieveAll();
    EXPECT_EQ(records.size(), 3u) << "every waiting buffer comes back";
    for (const auto &record : records)
        EXPECT_EQ(record.status, V4lX::kCancelled);
    grabber_.CloseDevice();
    // Closing must release every descriptor on the simulated OS, even after the failures above.
    EXPECT_EQ(rig_.board().os().openDescriptorCount(), 0u);
    // The unplugged path no longer exists, so opening again fails.
    EXPECT_EQ(grabber_.OpenDevice(), V4lX::kFailure);
}

TEST_F(Faults, DequeueFailuresAndInterruptionsCostNoFrame)
{
    struct Case {
        const char *name;
        int error;
        // How many consecutive dequeue calls fail with `error`.
        int times;
        std::size_t failuresSeen; // by the grabber, which logs each
    };
    // The seam repeats interrupted requests: the grabber never sees them.
    const Case cases[] = {{"interrupted", EINTR, 5, 0}, {"failing", EIO, 3, 3}};
    V4lxLogCapture log;
    startWithQueued(2);
    // Frame identifiers are expected to run 1, then 2 across the two cases, so no injected failure
    // may skip a frame.
    uint64_t expectedFrame = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the injected error counts: a grab thread that ran before the
        // node streamed may also have met a dequeue refused as not streaming.
        const std::string failure = std::string("VIDIOC_DQBUF failed: ") + std::strerror(c.error);
        // The node fails the next `times` dequeues with `error`, then answers normally.
        rig_.node().failIoctl(VIDIOC_DQBUF, c.error, c.times);
        ASSERT_TRUE(rig_.emitFrame());
        std::vector<V4lX::CompletedBuffer> records = rig_.retrieve(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(log.countContaining(failure), c.failuresSeen);
        EXPECT_EQ(records[0].frameId, expectedFrame++);
        EXPECT_EQ(records[0].status, V4lX::kSuccess);
        // Giving the buffer back keeps two buffers queued for the next case.
        ASSERT_EQ(grabber_.QueueBuffer(records[0].bufferId, 0), V4lX::kSuccess);
    }
    // No frame found the grabber without a buffer to write into.
    EXPECT_EQ(grabber_.GetBufferUnderrunCount(), 0u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

// Holds the grab thread inside the copy until released.
class BlockingCopy final : public IImageProcessing {
public:
    // Configuration passes straight to the plain copy.
    void Configure(const ImageProperties &source, const ImageProperties &destination) override
    {
        copy_.Configure(source, destination);
    }
    // Tells the test that the grab thread is inside the copy, then polls `released` every
    // millisecond; only after release does the real copy run.
    bool Process(const void *source, void *destination, uint64_t length) override
    {
        entered = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return copy_.Process(source, destination, length);
    }
    uint64_t WrittenSize() const override { return copy_.WrittenSize(); }

    // Both flags are atomics because the test thread and the grab thread read and write them
    // concurrently.
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};

private:
    CopyProcessing copy_;
};

TEST_F(Faults, StopWhileAFrameIsBeingCopiedWaitsForTheCopy)
{
    // Installed before the start so that the preparation configures this step.
    auto blocking = std::make_shared<BlockingCopy>();
    grabber_.SetImageProcessing(blocking);
    startWithQueued(3);
    ASSERT_TRUE(rig_.emitFrame());
    ASSERT_TRUE(eventually([&] { return blocking->entered.load(); }));
    // While the grab thread is copying into ids_[0], the host may neither revoke nor queue that
    // buffer.
    EXPECT_EQ(grabber_.RevokeBuffer(ids_[0], nullptr), V4lX::kWrongState) << "the buffer being written";
    EXPECT_EQ(grabber_.QueueBuffer(ids_[0], 0), V4lX::kWrongState);

    // -1 stands for "no result yet" while the host thread runs.
    std::atomic<V4lXResult> finished{-1};
    // finishCapturing runs on its own thread because it is expected to block until the held copy
    // ends.
    std::thread host([&] { finished = grabber_.finishCapturing(); });
    // Streaming is switched off even while the grab thread is still held in the copy.
    EXPECT_TRUE(eventually([&] { return !rig_.node().isStreaming(); }));
    EXPECT_EQ(finished.load(), -1) << "the finish waits for the grab thread";
    // Releasing the copy lets the grab thread finish the frame, which in turn lets finishCapturing
    // return.
    blocking->released = true;
    host.join();
    EXPECT_EQ(finished.load(), V4lX::kSuccess);

    std::vector<V4lX::CompletedBuffer> records = rig_.retrieveAll();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].bufferId, ids_[0]);
    EXPECT_EQ(records[0].status, V4lX::kSuccess);
    // The frame caught by the stop still arrives whole: its data matches the first simulated frame
    // pattern.
    EXPECT_TRUE(sim::MatchesFrame(records[0].data, kPayload, {kWidth, kHeight, V4L2_PIX_FMT_UYVY}, 0));
    // The other buffers got no frame and come back cancelled.
    EXPECT_EQ(records[1].status, V4lX::kCancelled);
    // After the finish no buffer is in use, so every one can be revoked.
    for (uint64_t id : ids_)
        EXPECT_EQ(grabber_.RevokeBuffer(id, nullptr), V4lX::kSuccess);
}

TEST_F(Faults, StartAndStopManyTimesKeepsEveryBuffer)
{
    // Unlike the rig's default of zero, the node now produces frames by itself, so a stop can fall
    // while frames are in flight.
    rig_.node().setFramesPerSecond(1000);
    ids_ = rig_.announce(3);
    ASSERT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    // Forty rounds of queue, prepare, start and finish on one open device.
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        rig_.queueAll(ids_);
        ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
        ASSERT_EQ(grabber_.startCapturing(), V4lX::kSuccess);
        // On even rounds the test waits until the callback has fired at least once before
        // stopping.
        if (cycle % 2 == 0) {
            ASSERT_TRUE(eventually([&] { return rig_.callback().count() > 0; }));
        }
        ASSERT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
        std::vector<V4lX::CompletedBuffer> records = rig_.retrieveAll();
        ASSERT_EQ(records.size(), ids_.size()) << "each buffer comes back exactly once";
        // Records come back in the order the buffers were announced.
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].bufferId, ids_[i]);
    }
    // After the last finish the driver holds no buffers.
    EXPECT_EQ(rig_.node().bufferCount(), 0u);
    grabber_.CloseDevice();
    EXPECT_EQ(rig_.board().os().openDescriptorCount(), 0u);
}

TEST_F(Faults, AFailedStreamOnStopsTheThreadAndCanBeRetried)
{
    ids_ = rig_.announce(2);
    rig_.queueAll(ids_);
    ASSERT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
    // Only the next STREAMON fails.
    rig_.node().failIoctl(VIDIOC_STREAMON, EIO, 1);
    EXPECT_EQ(grabber_.startCapturing(), V4lX::kFailure);
    // A failed start keeps the preparation, so the retry needs no new prepareCapturing.
    EXPECT_TRUE(grabber_.isCapturePrepared());
    ASSERT_EQ(grabber_.startCapturing(), V4lX::kSuccess) << "no thread left running, no buffer left queued";
    // A frame after the retry shows that the restarted thread dequeues.
    ASSERT_TRUE(rig_.emitFrame());
    EXPECT_EQ(rig_.retrieve(1).size(), 1u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

// Before streaming is on, poll reports an error on the node and every
// dequeue fails: the grab thread must not start before. A stream-on that the
// seam repeats many times while interrupted leaves it ample time to.
TEST_F(Faults, NothingIsDequeuedBeforeStreamingIsOn)
{
    V4lxLogCapture log;
    ids_ = rig_.announce(2);
    rig_.queueAll(ids_);
    ASSERT_EQ(grabber_.OpenDevice(), V4lX::kSuccess);
    ASSERT_EQ(grabber_.prepareCapturing(), V4lX::kSuccess);
    // The seam retries each interruption, so the stream-on takes 100000 attempts before it
    // succeeds.
    rig_.node().interruptIoctl(VIDIOC_STREAMON, 100000);
    ASSERT_EQ(grabber_.startCapturing(), V4lX::kSuccess);
    ASSERT_TRUE(rig_.emitFrame());
    EXPECT_EQ(rig_.retrieve(1).size(), 1u);
    // Any dequeue before streaming would fail and be logged; none may be.
    EXPECT_EQ(log.countContaining("VIDIOC_DQBUF failed"), 0u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

TEST_F(Faults, AFailedRequeueLeavesCaptureRunningWithTheOtherBuffers)
{
    V4lxLogCapture log;
    // The first kBufferCount QBUF calls pass and the next one fails, so the first requeue after a
    // delivered frame is the one that fails.
    rig_.node().failIoctl(VIDIOC_QBUF, EIO, 1, V4lX::StreamGrabber::kBufferCount);
    startWithQueued(3);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(rig_.emitFrame());
    // Three frames still complete despite the failed requeue, carried by the driver buffers that
    // remain.
    EXPECT_EQ(rig_.retrieve(3).size(), 3u);
    EXPECT_EQ(log.countContaining("Failed to requeue buffer:Failed to queue buffer 0"), 1u);
    // The grab thread requeues a buffer after delivering its frame.
    EXPECT_TRUE(eventually([&] { return rig_.node().queuedBufferCount() == V4lX::StreamGrabber::kBufferCount - 1; }));
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
    EXPECT_EQ(rig_.node().bufferCount(), 0u) << "the held buffer is freed with the others";
}

TEST_F(Faults, ABufferTooSmallForThePreparedPayloadIsNeverWritten)
{
    V4lxLogCapture log;
    // The buffer is half the payload. Queueing refuses buffers smaller than the payload, so the
    // payload is lowered for the queueing and restored before the start.
    ids_ = rig_.announce(1, kPayload / 2);
    grabber_.SetPayloadSize(kPayload / 2);
    rig_.queueAll(ids_);
    grabber_.SetPayloadSize(kPayload);
    rig_.startCapture();
    ASSERT_TRUE(rig_.emitFrame());
    std::vector<V4lX::CompletedBuffer> records = rig_.retrieve(1);
    ASSERT_EQ(records.size(), 1u);
    // The grabber hands the buffer back failed and without a frame id, instead of writing the full
    // frame into it.
    EXPECT_EQ(records[0].status, V4lX::kFailure);
    EXPECT_EQ(records[0].frameId, V4lX::CompletedBuffer::kNoFrameId);
    EXPECT_EQ(log.countContaining("is too small for the payload"), 1u);
    EXPECT_EQ(grabber_.finishCapturing(), V4lX::kSuccess);
}

// Holds the lowest descriptor numbers so that new ones are at least `floor`.
class LowDescriptorsTaken {
public:
    // Gives up, leaving taken() false, when the hard limit cannot hold floor plus 64 descriptors
    // or the soft limit cannot be raised to it.
    explicit LowDescriptorsTaken(int floor)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < rlim_t(floor) + 64)
            return;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return;
        // Duplicates standard error again and again; each call gets the lowest free number, so the
        // numbers climb until one reaches floor.
        for (;;) {
            platform::UniqueFd<platform::CloseDirectly> fd(::dup(STDERR_FILENO));
            if (!fd)
                return;
            bool enough = fd.get() >= floor;
            held_.push_back(std::move(fd));
            if (enough) {
                held_.pop_back(); // leave that number free again
                // Every number below floor is now open, so the next descriptor opened gets floor
                // or higher.
                taken_ = true;
                return;
            }
        }
    }
    bool taken() const { return taken_; }

private:
    // The duplicates stay open for the object's lifetime and close when it is destroyed.
    std::vector<platform::UniqueFd<platform::CloseDirectly>> held_;
    bool taken_ = false;
};

TEST(GrabThreadDescriptors, DescriptorsBeyondTheSelectLimitAreWaitedOn)
{
    // Descriptors opened by the rig now number at least FD_SETSIZE, more than select's fd_set can
    // hold, so the grab thread's waits must still work with them.
    LowDescriptorsTaken low(FD_SETSIZE);
    // Environments whose limits are too low skip the test rather than fail it.
    if (!low.taken())
        GTEST_SKIP() << "cannot open descriptors beyond " << FD_SETSIZE;
    GrabberOnNode rig;
    std::vector<uint64_t> ids = rig.announce(1);
    rig.queueAll(ids);
    rig.startCapture();
    ASSERT_TRUE(rig.emitFrame());
    std::vector<V4lX::CompletedBuffer> records = rig.retrieve(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, V4lX::kSuccess);
    EXPECT_EQ(rig.grabber().finishCapturing(), V4lX::kSuccess);
}

} // namespace
