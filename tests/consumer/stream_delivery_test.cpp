// Buffers delivered through the C interface by the camera's stream on the
// simulated board, whose capture node fills the buffers queued to it while
// the stream and the camera acquire: the new-buffer event and its records,
// every queue flush, the stop after the requested count, and what a careless
// consumer tries.

#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/stream_delivery_fixture.h"

namespace consumer_test {
namespace {

const ACQ_QUEUE_TYPE kFlushOperations[] = {ACQ_QUEUE_INPUT_TO_OUTPUT, ACQ_QUEUE_OUTPUT_DISCARD, ACQ_QUEUE_ALL_TO_INPUT,
                                           ACQ_QUEUE_UNQUEUED_TO_INPUT, ACQ_QUEUE_ALL_DISCARD};

// The buffer is larger than the payload: the image fills the payload's
// bytes and nothing after them.
TEST_F(StreamDeliveryTest, DeliveredBufferAndItsRecord)
{
    constexpr size_t kSpare = 4096;
    std::vector<uint8_t> memory(kPayloadSize + kSpare, kUnfilled);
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
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE), memory.size());
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kPayloadSize);
    EXPECT_NE(std::vector<uint8_t>(memory.begin(), memory.begin() + kPayloadSize),
              std::vector<uint8_t>(kPayloadSize, kUnfilled))
        << "the image never reached the consumer's memory";
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + kPayloadSize, memory.end()),
              std::vector<uint8_t>(kSpare, kUnfilled))
        << "bytes after the payload were written";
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
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
    void *base = nullptr;
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, &base, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(base, memory.data());
}

// A consumer may announce any size for its memory, even the largest: only
// the payload is ever written.
TEST_F(StreamDeliveryTest, BufferAnnouncedWithTheLargestSizeReceivesOnlyThePayload)
{
    constexpr size_t kGuard = 4096;
    std::vector<uint8_t> memory(kPayloadSize + kGuard, kUnfilled);
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl_.DSAnnounceBuffer(hStream_, memory.data(), std::numeric_limits<size_t>::max(), nullptr, &buffer),
              GC_ERR_SUCCESS);
    Queue(buffer);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    const Delivery delivery = Receive();
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(delivery.buffer, buffer);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kPayloadSize);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + kPayloadSize, memory.end()),
              std::vector<uint8_t>(kGuard, kUnfilled))
        << "bytes after the payload were written";
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
}

// A waiter blocked before the start receives the queued buffer's image; one
// blocked while nothing is queued receives the buffer queued after it.
TEST_F(StreamDeliveryTest, BlockedEventGetDataWakesForTheNextImage)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(2);
    Queue(buffers[0]);
    auto beforeStart = std::async(std::launch::async, [this] { return Receive(GENTL_INFINITE); });
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    const Delivery first = beforeStart.get();
    ASSERT_EQ(first.status, GC_ERR_SUCCESS);
    EXPECT_EQ(first.buffer, buffers[0]);

    auto beforeQueue = std::async(std::launch::async, [this] { return Receive(); });
    Queue(buffers[1]);
    const Delivery second = beforeQueue.get();
    ASSERT_EQ(second.status, GC_ERR_SUCCESS);
    EXPECT_EQ(second.buffer, buffers[1]);
    EXPECT_EQ(Stop(), GC_ERR_SUCCESS);
}

TEST_F(StreamDeliveryTest, EventKillWakesABlockedEventGetData)
{
    EXPECT_EQ(Receive(kNoWait).status, GC_ERR_TIMEOUT);
    auto waiter = std::async(std::launch::async, [this] { return Receive(GENTL_INFINITE).status; });
    EXPECT_EQ(gentl_.EventKill(hEvent_), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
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
    // The capture stopped with the second delivery and keeps the buffer
    // queued after it unfilled; the stream stays grabbing until stopped.
    EXPECT_EQ(Receive(kNoWait).status, GC_ERR_TIMEOUT);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 2u);
    EXPECT_TRUE(IsGrabbing());
    EXPECT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
    EXPECT_FALSE(IsGrabbing());

    // Started again, it stops after one buffer, which the consumer keeps;
    // stopping it then is no error either.
    ASSERT_EQ(Start(1), GC_ERR_SUCCESS);
    ASSERT_EQ(Receive().status, GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 1u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 0u);
    EXPECT_EQ(BufferInfo(buffers[0], BUFFER_INFO_NEW_DATA) & 0xFF, 1u);
    EXPECT_EQ(Stop(), GC_ERR_SUCCESS);
    EXPECT_FALSE(IsGrabbing());
}

// Four library buffers cycle for twenty images; the frame IDs rise, and the
// records tell the buffers by their handles and private pointers.
TEST_F(StreamDeliveryTest, UnlimitedAcquisitionKeepsDelivering)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(4);
    for (BUFFER_HANDLE buffer : buffers)
        Queue(buffer);
    ASSERT_EQ(Start(), GC_ERR_SUCCESS);
    uint64_t lastFrameID = 0;
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        const Delivery delivery = Receive();
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        const size_t index = reinterpret_cast<uintptr_t>(delivery.pPrivate) - 1;
        ASSERT_LT(index, buffers.size());
        EXPECT_EQ(delivery.buffer, buffers[index]);
        BUFFER_HANDLE infoBuffer = nullptr;
        void *infoPrivate = nullptr;
        INFO_DATATYPE type = 0;
        size_t size = sizeof infoBuffer;
        EXPECT_EQ(
            gentl_.EventGetDataInfo(hEvent_, &delivery.record, delivery.size, EVENT_DATA_ID, &type, &infoBuffer, &size),
            GC_ERR_SUCCESS);
        size = sizeof infoPrivate;
        EXPECT_EQ(gentl_.EventGetDataInfo(hEvent_, &delivery.record, delivery.size, EVENT_DATA_VALUE, &type,
                                          &infoPrivate, &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(infoBuffer, delivery.buffer);
        EXPECT_EQ(infoPrivate, delivery.pPrivate);
        const uint64_t frameID = BufferInfo(delivery.buffer, BUFFER_INFO_FRAMEID);
        EXPECT_GT(frameID, lastFrameID);
        lastFrameID = frameID;
        Queue(delivery.buffer);
    }
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED) + StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 4u);
    EXPECT_TRUE(IsGrabbing());
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) {
        void *memory = reinterpret_cast<void *>(0x1);
        void *pPrivate = nullptr;
        ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, &memory, &pPrivate), GC_ERR_SUCCESS);
        EXPECT_EQ(memory, nullptr) << "the library's own memory";
        EXPECT_NE(pPrivate, nullptr);
    }
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 0u);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_INVALID_HANDLE);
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
    ASSERT_TRUE(WaitUntilAwaitingDelivery(2));
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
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
    EXPECT_EQ(ReceiveExactly(expected.size()), expected);
    ASSERT_EQ(Stop(), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers)
        EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FlushQueueTest,
                         testing::Values(FlushCase{"InputToOutput", ACQ_QUEUE_INPUT_TO_OUTPUT, 0, 3, {1, 2, 3}},
                                         FlushCase{"OutputDiscard", ACQ_QUEUE_OUTPUT_DISCARD, 1, 0, {3}},
                                         FlushCase{"AllToInput", ACQ_QUEUE_ALL_TO_INPUT, 4, 0, {4, 1, 2, 3}},
                                         FlushCase{"UnqueuedToInput", ACQ_QUEUE_UNQUEUED_TO_INPUT, 2, 2, {1, 2, 3, 4}},
                                         FlushCase{"AllDiscard", ACQ_QUEUE_ALL_DISCARD, 0, 0, {}}),
                         [](const testing::TestParamInfo<FlushCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// What a hostile consumer tried: every flush on every camera's stream, with
// a buffer in the acquisition's hands.
TEST_F(StreamDeliveryTest, EveryFlushOperationReturnsOnEveryStream)
{
    DS_HANDLE hSecondStream = OpenStream(OpenDevice(hIface_, kSecondDeviceID));
    for (DS_HANDLE hStream : {hStream_, hSecondStream}) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream, StreamInfoNumber(hStream, STREAM_INFO_PAYLOAD_SIZE), nullptr,
                                                  &buffer),
                  GC_ERR_SUCCESS);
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

// A device closed under a consumer blocked on its stream's event: the wait
// ends, and every handle of the stream is refused afterwards.
TEST_F(StreamDeliveryTest, DeviceClosedBeforeItsStream)
{
    const std::vector<BUFFER_HANDLE> buffers = AllocateBuffers(1);
    Queue(buffers[0]);
    auto waiter = std::async(std::launch::async, [this] { return Receive(GENTL_INFINITE).status; });

    ASSERT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    // The waiter learns of the close from its wake-up, or from the closed
    // event when it had not begun to wait yet.
    const GC_ERROR waitStatus = waiter.get();
    EXPECT_TRUE(waitStatus == GC_ERR_ABORT || waitStatus == GC_ERR_NOT_INITIALIZED ||
                waitStatus == GC_ERR_INVALID_HANDLE)
        << waitStatus;
    size_t size = 0;
    EXPECT_EQ(gentl_.EventGetData(hEvent_, nullptr, &size, kNoWait), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffers[0], nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_INVALID_HANDLE);
}

TEST_F(StreamDeliveryTest, StreamOpensOnceAndAgainAfterClose)
{
    DS_HANDLE again = nullptr;
    EXPECT_EQ(gentl_.DevOpenDataStream(hDevice_, "Stream0", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl_.DevOpenDataStream(hDevice_, "Stream9", &again), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DevOpenDataStream(hDevice_, nullptr, &again), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DevOpenDataStream(hStream_, "Stream0", &again), GC_ERR_INVALID_HANDLE);
    ASSERT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DevOpenDataStream(hDevice_, "Stream0", &again), GC_ERR_SUCCESS);
    EXPECT_NE(again, hStream_);
    DEV_HANDLE parent = nullptr;
    EXPECT_EQ(gentl_.DSGetParentDev(again, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hDevice_);
}

TEST_F(StreamDeliveryTest, RefusesBadArguments)
{
    BUFFER_HANDLE buffer = nullptr;
    INFO_DATATYPE type = 0;
    size_t size = 8;
    uint64_t value = 0;
    uint32_t count = 0;
    EXPECT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, 0, nullptr, &buffer), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kPayloadSize, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSAnnounceBuffer(hStream_, nullptr, kPayloadSize, nullptr, &buffer), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, nullptr), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, nullptr, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSGetBufferInfo(hStream_, buffer, BUFFER_INFO_SIZE,
                                     reinterpret_cast<INFO_DATATYPE *>(~uintptr_t{0}), &value, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSGetBufferInfo(hStream_, buffer, BUFFER_INFO_SIZE, &type, &value, nullptr),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSGetInfo(hStream_, STREAM_INFO_ID, nullptr, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSGetInfo(nullptr, STREAM_INFO_ID, &type, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSGetInfo(hDevice_, STREAM_INFO_ID, &type, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSGetBufferID(hStream_, 0, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.DSGetParentDev(hStream_, nullptr), GC_ERR_INVALID_PARAMETER);

    // Part information of a single-part buffer: no data.
    EXPECT_EQ(gentl_.DSGetNumBufferParts(hStream_, buffer, &count), GC_ERR_NO_DATA);
    EXPECT_EQ(gentl_.DSGetBufferPartInfo(hStream_, buffer, 0, BUFFER_PART_INFO_DATA_SIZE, &type, &value, &size),
              GC_ERR_NO_DATA);
    // A buffer without chunks has no chunk data to give.
    size_t chunks = 0;
    EXPECT_EQ(gentl_.DSGetBufferChunkData(hStream_, buffer, nullptr, &chunks), GC_ERR_NO_DATA);

    // The fixture's event is registered already.
    EVENT_HANDLE hEvent = nullptr;
    EXPECT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCRegisterEvent(buffer, EVENT_NEW_BUFFER, &hEvent), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl_.GCUnregisterEvent(buffer, EVENT_NEW_BUFFER), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl_.GCRegisterEvent(reinterpret_cast<void *>(0x41), EVENT_NEW_BUFFER, &hEvent), GC_ERR_INVALID_HANDLE);

    const uint64_t record[2] = {0x6, 0x0};
    EXPECT_EQ(gentl_.EventGetDataInfo(hEvent_, record, 0, EVENT_DATA_ID, &type, &value, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.EventGetDataInfo(hEvent_, record, 16, EVENT_DATA_ID, nullptr, &value, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.EventGetData(hEvent_, &value, nullptr, 0), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.EventGetInfo(hEvent_, EVENT_SIZE_MAX, nullptr, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.EventKill(hStream_), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.EventFlush(nullptr), GC_ERR_INVALID_HANDLE);
    size = sizeof value;
    EXPECT_EQ(gentl_.EventGetInfo(hEvent_, EVENT_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 16u);
    EXPECT_EQ(gentl_.EventFlush(hEvent_), GC_ERR_SUCCESS);

    EXPECT_EQ(gentl_.EventGetData(hEvent_, &value, &size, 0), GC_ERR_TIMEOUT);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_TIMEOUT));
}

} // namespace
} // namespace consumer_test
