// Consumers on several threads take the camera's images while the stream is
// started, stopped, flushed and its buffers revoked over and over: every
// buffer comes back once, none is delivered twice, and revoked memory is
// never written again.

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/stream_delivery_fixture.h"

namespace consumer_test {
namespace {

constexpr int kCycles = 40;
constexpr size_t kBuffersPerCycle = 8;
constexpr uint64_t kDeliveriesPerCycle = 100;
constexpr int kConsumers = 3;
constexpr uint8_t kRevokedPattern = 0xEE;

// What the consumers saw in one cycle. A buffer delivered while a consumer
// still holds it is a double delivery, unless a flush handed the held buffer
// back to the stream in between. Flushes run under the lock and open a new
// epoch; a consumer notes the epoch before it waits, and queues a buffer
// again only when no flush came since (after one, the flush queued it).
class Deliveries {
public:
    uint64_t Epoch()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return epoch_;
    }

    template <typename Flush>
    void FlushHeldBuffers(Flush &&flush)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++epoch_;
        flush();
    }

    // False for a double delivery: the buffer is held since a wait of this
    // epoch, and this wait began in it too.
    bool Take(BUFFER_HANDLE buffer, uint64_t epochBeforeWait)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
        const auto held = held_.find(buffer);
        if (held != held_.end() && held->second == epoch_ && epochBeforeWait == epoch_)
            return false;
        held_[buffer] = epochBeforeWait;
        return true;
    }

    template <typename Queue>
    void QueueAgain(BUFFER_HANDLE buffer, uint64_t epochBeforeWait, Queue &&queue)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (epochBeforeWait != epoch_)
            return;
        held_.erase(buffer);
        queue(buffer);
    }

    bool WaitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
    }

    uint64_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<BUFFER_HANDLE, uint64_t> held_;
    uint64_t epoch_ = 0;
    uint64_t count_ = 0;
};

class StreamStress : public StreamDeliveryTest {
protected:
    // Receives buffers and queues them again until the event is killed;
    // counts the failures it sees. "No data" is the answer of a wait that a
    // concurrent flush emptied.
    void Consume(Deliveries &deliveries, int &failures)
    {
        for (;;) {
            const uint64_t epoch = deliveries.Epoch();
            const Delivery delivery = Receive(100);
            if (delivery.status == GC_ERR_ABORT)
                return;
            if (delivery.status == GC_ERR_TIMEOUT || delivery.status == GC_ERR_NO_DATA)
                continue;
            if (delivery.status != GC_ERR_SUCCESS || !deliveries.Take(delivery.buffer, epoch)) {
                ADD_FAILURE() << "status " << delivery.status << " buffer " << delivery.buffer;
                ++failures;
                return;
            }
            deliveries.QueueAgain(delivery.buffer, epoch,
                                  [this](BUFFER_HANDLE buffer) { gentl_.DSQueueBuffer(hStream_, buffer); });
        }
    }
};

TEST_F(StreamStress, BuffersCycleThroughStartStopFlushAndRevoke)
{
    std::vector<std::vector<uint8_t>> revokedMemory;
    uint64_t totalDelivered = 0;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        std::vector<std::vector<uint8_t>> memory(kBuffersPerCycle / 2, std::vector<uint8_t>(kPayloadSize, 0));
        std::vector<BUFFER_HANDLE> buffers;
        for (size_t index = 0; index < kBuffersPerCycle; ++index) {
            BUFFER_HANDLE buffer = nullptr;
            const GC_ERROR status =
                index % 2 == 0
                    ? gentl_.DSAnnounceBuffer(hStream_, memory[index / 2].data(), kPayloadSize, nullptr, &buffer)
                    : gentl_.DSAllocAndAnnounceBuffer(hStream_, kPayloadSize, nullptr, &buffer);
            ASSERT_EQ(status, GC_ERR_SUCCESS);
            Queue(buffer);
            buffers.push_back(buffer);
        }
        // Every few cycles the capture ends by itself at the requested count.
        const bool counted = cycle % 4 == 3;
        ASSERT_EQ(Start(counted ? kDeliveriesPerCycle : GENTL_INFINITE), GC_ERR_SUCCESS);

        Deliveries deliveries;
        std::vector<int> failures(kConsumers, 0);
        std::vector<std::thread> consumers;
        for (int consumer = 0; consumer < kConsumers; ++consumer)
            consumers.emplace_back([&, consumer] { Consume(deliveries, failures[consumer]); });
        // Flushes while the consumers work.
        ASSERT_TRUE(deliveries.WaitFor(kDeliveriesPerCycle / 2));
        deliveries.FlushHeldBuffers([&] {
            EXPECT_EQ(gentl_.DSFlushQueue(hStream_, cycle % 2 == 0 ? ACQ_QUEUE_OUTPUT_DISCARD : ACQ_QUEUE_ALL_TO_INPUT),
                      GC_ERR_SUCCESS);
            EXPECT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_UNQUEUED_TO_INPUT), GC_ERR_SUCCESS);
        });
        ASSERT_TRUE(deliveries.WaitFor(kDeliveriesPerCycle));

        EXPECT_EQ(WriteUInt32(hRemote_, kAcquisitionStopRegister, 1), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
        for (int consumer = 0; consumer < kConsumers; ++consumer)
            EXPECT_EQ(gentl_.EventKill(hEvent_), GC_ERR_SUCCESS);
        for (std::thread &consumer : consumers)
            consumer.join();
        EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), kConsumers);
        // A kill that found no waiter left is consumed here; a size query
        // leaves any delivered buffer where it is.
        size_t size = 0;
        while (gentl_.EventGetData(hEvent_, nullptr, &size, 0) == GC_ERR_ABORT) {
        }

        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), deliveries.Count());
        totalDelivered += deliveries.Count();
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), kBuffersPerCycle);
        for (BUFFER_HANDLE buffer : buffers)
            ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 0u);

        // The memory revoked in the last cycle was never written since.
        for (const auto &block : revokedMemory)
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t byte) { return byte == kRevokedPattern; }));
        for (auto &block : memory)
            std::fill(block.begin(), block.end(), kRevokedPattern);
        revokedMemory = std::move(memory);

        if (cycle % 10 == 9) {
            ASSERT_EQ(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS);
        }
    }
    EXPECT_GE(totalDelivered, kCycles * kDeliveriesPerCycle);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
}

} // namespace
} // namespace consumer_test
