#include <sys/mman.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/grabber/capture_loop.h"
#include "tests/capture/grabber/grabber_fixture.h"

namespace {

using V4lX::CaptureLoop;
using Level = vellog_0_1_2::vellog::LoggerLevel;

const std::string kNode = "/dev/video3";

std::unique_ptr<V4L2::VideoBuffer> makeVideoBuffer(uint32_t index)
{
    constexpr std::size_t kLength = 4096;
    void *memory = ::mmap(nullptr, kLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::runtime_error("mmap");
    std::vector<V4L2::MemoryMapping> mappings;
    mappings.emplace_back(memory, kLength);
    auto buffer = std::make_unique<V4L2::VideoBuffer>(index, std::move(mappings));
    buffer->SetBytesUsed(0, kLength);
    return buffer;
}

// Runs a capture loop over a scripted driver: each frame is ready once, then
// the loop is asked to stop.
class ScriptedLoop {
public:
    struct Frame {
        uint32_t sequence;
        bool valid = true;
    };

    void addFrames(const std::vector<Frame> &frames)
    {
        for (const Frame &frame : frames) {
            auto buffer = makeVideoBuffer(static_cast<uint32_t>(buffers_.size()));
            buffer->SetFrameInfo({frame.sequence, frame.valid, 1000u + frame.sequence});
            waits_.push_back(CaptureLoop::kFrameReady);
            dequeues_.push_back(buffer.get());
            buffers_.push_back(std::move(buffer));
        }
    }
    // A wake-up after which the device gives no buffer.
    void addEmptyWakeUps(int count)
    {
        for (int i = 0; i < count; ++i) {
            waits_.push_back(CaptureLoop::kFrameReady);
            dequeues_.push_back(nullptr);
        }
    }
    void addUserBuffers(int count)
    {
        for (int i = 0; i < count; ++i)
            userBuffers_.push_back(std::make_shared<V4lX::UserBuffer>(
                V4lX::UserBuffer{nullptr, 16, 0, static_cast<uint64_t>(i + 1), true, false, 0}));
    }

    std::function<bool(V4L2::VideoBuffer &, const std::shared_ptr<V4lX::UserBuffer> &)> process =
        [](V4L2::VideoBuffer &, const std::shared_ptr<V4lX::UserBuffer> &) { return true; };
    std::function<void(V4L2::VideoBuffer &)> requeue = [this](V4L2::VideoBuffer &buffer) {
        requeued.push_back(buffer.GetIndex());
    };

    void run()
    {
        CaptureLoop::Callbacks callbacks;
        callbacks.waitForFrame = [this](uint64_t lostSoFar, std::chrono::milliseconds pause) {
            publishedLost.push_back(lostSoFar);
            pauses.push_back(pause);
            if (waits_.empty())
                return int32_t{CaptureLoop::kStop};
            int32_t result = waits_.front();
            waits_.pop_front();
            return result;
        };
        callbacks.dequeueBuffer = [this] {
            V4L2::VideoBuffer *buffer = dequeues_.front();
            dequeues_.pop_front();
            return buffer;
        };
        callbacks.requeueBuffer = [this](V4L2::VideoBuffer &buffer) { requeue(buffer); };
        callbacks.processFrame = [this](V4L2::VideoBuffer &buffer, const std::shared_ptr<V4lX::UserBuffer> &user) {
            return process(buffer, user);
        };
        callbacks.takeUserBuffer = [this] {
            if (userBuffers_.empty())
                return std::shared_ptr<V4lX::UserBuffer>();
            auto buffer = userBuffers_.front();
            userBuffers_.pop_front();
            return buffer;
        };
        callbacks.deliverBuffer = [this](const std::shared_ptr<V4lX::UserBuffer> &user,
                                         const V4lX::GrabbedFrame &frame) {
            delivered.push_back({user->id, frame});
        };
        CaptureLoop loop(std::move(callbacks), GenTLProducer::DeviceLog(GenTLProducer::V4LXLogger, kNode));
        loop.Run();
        lost = loop.lostFrames();
        discarded = loop.discardedFrames();
    }

    std::vector<uint64_t> frameNumbers() const
    {
        std::vector<uint64_t> numbers;
        for (const auto &delivery : delivered)
            numbers.push_back(delivery.frame.frameNumber);
        return numbers;
    }

    struct Delivery {
        uint64_t userBufferId;
        V4lX::GrabbedFrame frame;
    };
    std::vector<Delivery> delivered;
    std::vector<uint32_t> requeued;
    std::vector<uint64_t> publishedLost;
    std::vector<std::chrono::milliseconds> pauses;
    uint64_t lost = 0;
    uint64_t discarded = 0;

private:
    std::vector<std::unique_ptr<V4L2::VideoBuffer>> buffers_;
    std::deque<int32_t> waits_;
    std::deque<V4L2::VideoBuffer *> dequeues_;
    std::deque<std::shared_ptr<V4lX::UserBuffer>> userBuffers_;
};

TEST(CaptureLoop, NumbersFramesFromTheDriverSequenceAndCountsGaps)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> sequences;
        std::vector<uint64_t> frameNumbers;
        uint64_t lost;
    };
    const Case cases[] = {
        {"gap of two", {10, 11, 14}, {1, 2, 5}, 2},
        {"wrap-around", {0xFFFFFFFE, 0xFFFFFFFF, 0, 2}, {1, 2, 3, 5}, 1},
        {"backwards", {50, 51, 7, 8}, {1, 2, 3, 4}, 0},
        {"repeated", {5, 5, 6}, {1, 2, 3}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLoop script;
        std::vector<ScriptedLoop::Frame> frames;
        for (uint32_t sequence : c.sequences)
            frames.push_back({sequence});
        script.addFrames(frames);
        script.addUserBuffers(static_cast<int>(frames.size()));
        script.run();
        EXPECT_EQ(script.frameNumbers(), c.frameNumbers);
        EXPECT_EQ(script.lost, c.lost);
        EXPECT_EQ(script.publishedLost.back(), c.lost) << "the count is published at the next wait";
        EXPECT_EQ(script.requeued.size(), frames.size());
    }
}

TEST(CaptureLoop, DiscardsFramesWithoutAConsumerBufferAndRequeuesThem)
{
    grabber_testing::V4lxLogCapture log;
    ScriptedLoop script;
    script.addFrames({{1}, {2}, {3}, {4}});
    script.addUserBuffers(1);
    script.run();
    ASSERT_EQ(script.delivered.size(), 1u);
    EXPECT_EQ(script.delivered[0].frame.frameNumber, 1u);
    EXPECT_EQ(script.discarded, 3u);
    EXPECT_EQ(script.lost, 3u);
    EXPECT_EQ(script.requeued, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(log.contains(Level::Info, kNode + ": inQueue is empty, discard buffer 1. Total 1 dropped frames"));
    EXPECT_TRUE(log.contains(Level::Info, kNode + ": inQueue is empty, discard buffer 3. Total 3 dropped frames"));
}

TEST(CaptureLoop, FramesThatCannotBeWrittenAreDeliveredAsFailed)
{
    ScriptedLoop script;
    script.addFrames({{1}, {2, false}, {3}, {4}});
    script.addUserBuffers(4);
    int call = 0;
    script.process = [&](V4L2::VideoBuffer &, const std::shared_ptr<V4lX::UserBuffer> &) {
        ++call;
        if (call == 3)
            throw std::runtime_error("conversion failed");
        return call != 4;
    };
    script.run();
    ASSERT_EQ(script.delivered.size(), 4u);
    EXPECT_EQ(script.delivered[0].frame.status, V4lX::kSuccess);
    EXPECT_EQ(script.delivered[0].frame.timestamp, 1001u);
    EXPECT_EQ(script.delivered[1].frame.status, V4lX::kFailure) << "flagged erroneous by the driver";
    EXPECT_EQ(script.delivered[1].frame.frameNumber, 2u) << "an erroneous frame advances the numbering";
    EXPECT_EQ(script.delivered[2].frame.status, V4lX::kFailure) << "processing threw";
    EXPECT_EQ(script.delivered[3].frame.status, V4lX::kFailure) << "processing wrote nothing";
    EXPECT_EQ(script.requeued.size(), 4u) << "every driver buffer goes back";
}

TEST(CaptureLoop, AFailedRequeueEndsOnlyThatStep)
{
    grabber_testing::V4lxLogCapture log;
    ScriptedLoop script;
    script.addFrames({{1}, {2}, {3}});
    script.addUserBuffers(3);
    script.requeue = [&](V4L2::VideoBuffer &buffer) {
        if (buffer.GetIndex() == 0)
            throw std::runtime_error("queue refused");
        script.requeued.push_back(buffer.GetIndex());
    };
    script.run();
    EXPECT_EQ(script.delivered.size(), 3u);
    EXPECT_EQ(script.requeued, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(log.contains(Level::Error, kNode + ": Failed to requeue buffer:queue refused"));
}

TEST(CaptureLoop, PausesGrowWhileTheDeviceGivesNothingAndResetAfterAFrame)
{
    ScriptedLoop script;
    script.addEmptyWakeUps(14);
    script.addFrames({{1}});
    script.addUserBuffers(1);
    script.run();
    ASSERT_EQ(script.pauses.size(), 16u);
    EXPECT_EQ(script.pauses[0].count(), 0);
    EXPECT_EQ(script.pauses[1].count(), 0) << "one empty wake-up is not a failure";
    EXPECT_EQ(script.pauses[2].count(), 1);
    EXPECT_EQ(script.pauses[3].count(), 2);
    EXPECT_EQ(script.pauses[14], CaptureLoop::kMaxPause);
    EXPECT_EQ(script.pauses[15].count(), 0) << "a frame ends the pauses";
    EXPECT_EQ(script.frameNumbers(), std::vector<uint64_t>{1});
}

} // namespace
