// Buffers delivered through the C interface of the twin, whose fake
// acquisition fills every buffer it holds while an acquisition runs: the
// new-buffer event and its records, every queue flush, the stop after the
// requested count, and what a careless consumer tries.

#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"

namespace consumer_test {
namespace {

constexpr size_t kBufferSize = 64;
// Long for a test, and still ends a hung one.
constexpr uint64_t kLongWait = 20000;
constexpr uint64_t kNoWait = 0;

const ACQ_QUEUE_TYPE kFlushOperations[] = {ACQ_QUEUE_INPUT_TO_OUTPUT, ACQ_QUEUE_OUTPUT_DISCARD, ACQ_QUEUE_ALL_TO_INPUT,
                                           ACQ_QUEUE_UNQUEUED_TO_INPUT, ACQ_QUEUE_ALL_DISCARD};

struct Delivery {
    GC_ERROR status = GC_ERR_ERROR;
    EVENT_NEW_BUFFER_DATA record{}; // as EventGetData wrote it; packed
    size_t size = 0;
    // The record's fields, copied out of the packed layout.
    BUFFER_HANDLE buffer = nullptr;
    void *pPrivate = nullptr;
};

// The first device's stream with its new-buffer event registered.
class StreamDeliveryTest : public OpenSystemTest {
protected:
    void SetUp() override
    {
        OpenSystemTest::SetUp();
        hIface_ = OpenInterfaceWithDevices();
        hDevice_ = OpenDevice(hIface_, kFirstDeviceID);
        hStream_ = OpenStream(hDevice_);
        ASSERT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS);
    }

    // Buffer i carries the private pointer i + 1, which names it in records.
    std::vector<BUFFER_HANDLE> AllocateBuffers(size_t count)
    {
        std::vector<BUFFER_HANDLE> buffers(count);
        for (size_t index = 0; index < count; ++index)
            EXPECT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kBufferSize, PrivateOf(index), &buffers[index]),
                      GC_ERR_SUCCESS);
        return buffers;
    }

    static void *PrivateOf(size_t index) { return reinterpret_cast<void *>(index + 1); }

    void Queue(BUFFER_HANDLE buffer) { EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS); }

    GC_ERROR Start(uint64_t count = GENTL_INFINITE)
    {
        return gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, count);
    }

    Delivery Receive(uint64_t timeout = kLongWait)
    {
        Delivery delivery;
        delivery.size = sizeof delivery.record;
        delivery.status = gentl_.EventGetData(hEvent_, &delivery.record, &delivery.size, timeout);
        delivery.buffer = delivery.record.BufferHandle;
        delivery.pPrivate = delivery.record.pUserPointer;
        return delivery;
    }

    // The private pointers of everything waiting for delivery, in order.
    std::vector<void *> ReceiveAllWaiting()
    {
        std::vector<void *> received;
        for (Delivery delivery = Receive(kNoWait); delivery.status == GC_ERR_SUCCESS; delivery = Receive(kNoWait))
            received.push_back(delivery.pPrivate);
        return received;
    }

    uint64_t StreamInfo(STREAM_INFO_CMD command) { return StreamInfoNumber(hStream_, command); }

    // Boolean replies are one byte.
    bool IsGrabbing() { return (StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF) != 0; }

    uint64_t BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
    {
        return BufferInfoNumber(hStream_, buffer, command);
    }

    IF_HANDLE hIface_ = nullptr;
    DEV_HANDLE hDevice_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
};

TEST_F(StreamDeliveryTest, DeliveredBufferAndItsRecord)
{
    std::vector<uint8_t> memory(kBufferSize, 0);
    void *pPrivate = reinterpret_cast<void *>(0x5A5A);
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl_.DSAnnounceBuffer(hStream_, memory.data(), memory.size(), pPrivate, &buffer), GC_ERR_SUCCESS);
    Queue(buffer);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);

    const Delivery delivery = Receive();
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(delivery.size, sizeof(EVENT_NEW_BUFFER_DATA));
    EXPECT_EQ(delivery.buffer, buffer);
    EXPECT_EQ(delivery.pPrivate, pPrivate);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_NEW_DATA) & 0xFF, 1u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_FRAMEID), 1u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kBufferSize);
    EXPECT_EQ(memory, std::vector<uint8_t>(kBufferSize, 1));
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);

    struct Case {
        EVENT_DATA_INFO_CMD command;
        INFO_DATATYPE type;
        uint64_t value;
    };
    const uint64_t handleValue = reinterpret_cast<uintptr_t>(buffer);
    for (const Case &expected : {Case{EVENT_DATA_ID, INFO_DATATYPE_PTR, handleValue},
                                 Case{EVENT_DATA_VALUE, INFO_DATATYPE_PTR, reinterpret_cast<uintptr_t>(pPrivate)},
                                 Case{EVENT_DATA_NUMID, INFO_DATATYPE_UINT64, handleValue}}) {
        SCOPED_TRACE(expected.command);
        INFO_DATATYPE type = 0;
        uint64_t value = 0;
        size_t size = sizeof value;
        ASSERT_EQ(
            gentl_.EventGetDataInfo(hEvent_, &delivery.record, delivery.size, expected.command, &type, &value, &size),
            GC_ERR_SUCCESS);
        EXPECT_EQ(type, expected.type);
        EXPECT_EQ(value, expected.value);
    }

    // The delivered buffer is the consumer's again.
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_QUEUED) & 0xFF, 0u);
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    void *base = nullptr;
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, &base, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(base, memory.data());
}

TEST_F(StreamDeliveryTest, BlockedEventGetDataWakesWhenAQueuedBufferIsFilled)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(1);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    auto waiter = std::async(std::launch::async, [this] { return Receive(); });
    Queue(buffers[0]);
    const Delivery delivery = waiter.get();
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(delivery.buffer, buffers[0]);
    EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamDeliveryTest, AcquisitionStopsByItselfAfterTheRequestedCount)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(1);
    Queue(buffers[0]);
    ASSERT_EQ(Start(2), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(Receive().status, GC_ERR_SUCCESS);
        Queue(buffers[0]);
    }
    // The engine stopped with the second delivery and keeps the buffer
    // queued after it unfilled; the stream stays grabbing until stopped.
    EXPECT_EQ(Receive(kNoWait).status, GC_ERR_TIMEOUT);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 2u);
    EXPECT_TRUE(IsGrabbing());
    EXPECT_EQ(Start(2), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(IsGrabbing());

    ASSERT_EQ(Start(1), GC_ERR_SUCCESS);
    ASSERT_EQ(Receive().status, GC_ERR_SUCCESS);
    EXPECT_EQ(BufferInfo(buffers[0], BUFFER_INFO_FRAMEID), 3u);
    EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamDeliveryTest, UnlimitedAcquisitionKeepsDelivering)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(2);
    for (BUFFER_HANDLE buffer : buffers)
        Queue(buffer);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    for (uint64_t frame = 1; frame <= 10; ++frame) {
        const Delivery delivery = Receive();
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        EXPECT_EQ(BufferInfo(delivery.buffer, BUFFER_INFO_FRAMEID), frame);
        Queue(delivery.buffer);
    }
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED) + StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 2u);
    EXPECT_TRUE(IsGrabbing());
    EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// A flush meets four buffers A, B, C, D (private pointers 1 to 4): A and B
// filled and waiting for delivery, C queued while no acquisition runs, D
// only announced. After the flush a new acquisition delivers whatever
// waits or is queued.
struct FlushCase {
    const char *name;
    ACQ_QUEUE_TYPE operation;
    uint64_t queuedAfter;
    uint64_t awaitingAfter;
    std::vector<size_t> deliveredAfterStart; // private pointers, in order
};

void PrintTo(const FlushCase &flush, std::ostream *out)
{
    *out << flush.name;
}

class FlushQueueTest : public StreamDeliveryTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(FlushQueueTest, MovesTheBuffersOfItsQueues)
{
    const FlushCase &flush = GetParam();
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(4);
    Queue(buffers[0]);
    Queue(buffers[1]);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    Queue(buffers[2]);
    ASSERT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 2u);
    ASSERT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 1u);

    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, flush.operation), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), flush.queuedAfter);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), flush.awaitingAfter);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 4u);

    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    std::vector<void *> expected;
    for (size_t name : flush.deliveredAfterStart)
        expected.push_back(reinterpret_cast<void *>(name));
    EXPECT_EQ(ReceiveAllWaiting(), expected);
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers)
        EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FlushQueueTest,
                         testing::Values(FlushCase{"InputToOutput", ACQ_QUEUE_INPUT_TO_OUTPUT, 0, 3, {1, 2, 3}},
                                         FlushCase{"OutputDiscard", ACQ_QUEUE_OUTPUT_DISCARD, 1, 0, {3}},
                                         FlushCase{"AllToInput", ACQ_QUEUE_ALL_TO_INPUT, 4, 0, {4, 1, 2, 3}},
                                         FlushCase{"UnqueuedToInput", ACQ_QUEUE_UNQUEUED_TO_INPUT, 2, 2, {1, 2, 3, 4}},
                                         FlushCase{"AllDiscard", ACQ_QUEUE_ALL_DISCARD, 0, 0, {}}),
                         [](const testing::TestParamInfo<FlushCase> &info) { return std::string(info.param.name); });

// What a hostile consumer tried: every flush on every device's stream, with
// a buffer in the acquisition's hands.
TEST_F(StreamDeliveryTest, EveryFlushOperationReturnsOnEveryStream)
{
    DS_HANDLE hSecondStream = OpenStream(OpenDevice(hIface_, kSecondDeviceID));
    for (DS_HANDLE hStream : {hStream_, hSecondStream}) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream, kBufferSize, nullptr, &buffer), GC_ERR_SUCCESS);
        for (ACQ_QUEUE_TYPE operation : kFlushOperations) {
            SCOPED_TRACE(operation);
            ASSERT_EQ(gentl_.DSQueueBuffer(hStream, buffer), GC_ERR_SUCCESS);
            EXPECT_EQ(gentl_.DSFlushQueue(hStream, operation), GC_ERR_SUCCESS);
            EXPECT_EQ(gentl_.DSFlushQueue(hStream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(gentl_.DSRevokeBuffer(hStream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }
}

TEST_F(StreamDeliveryTest, QueueingOneBufferLeavesTheOthersToTheConsumer)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(3);
    Queue(buffers[1]);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 1u);
    const uint64_t queued[] = {0, 1, 0};
    for (size_t index = 0; index < buffers.size(); ++index)
        EXPECT_EQ(BufferInfo(buffers[index], BUFFER_INFO_IS_QUEUED) & 0xFF, queued[index]) << index;

    EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[1]), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffers[1], nullptr, nullptr), GC_ERR_BUSY);
    EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[0]), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffers[2], nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 2u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 2u);
}

} // namespace
} // namespace consumer_test
