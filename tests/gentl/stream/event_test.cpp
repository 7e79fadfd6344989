#include <future>
#include <thread>

#include "stream_fixture.h"

namespace {

using EventTest = StreamFixture;

TEST_F(EventTest, TimeoutsOfAnIdleEvent)
{
    EXPECT_EQ(Wait(0).status, GC_ERR_TIMEOUT);
    EXPECT_EQ(Wait(30).status, GC_ERR_TIMEOUT);
}

TEST_F(EventTest, WaiterBlockedBeforeStartReceivesTheFirstBuffer)
{
    const std::vector<void *> handles = AnnounceAndQueue(2);
    auto waiter = std::async(std::launch::async, [this] { return Wait(kInfinite); });
    // Give the waiter a chance to block first; the result holds either way.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);
    const NewBuffer received = waiter.get();
    EXPECT_EQ(received.status, GC_ERR_SUCCESS);
    EXPECT_EQ(received.handle, handles[0]);
    EXPECT_EQ(received.pPrivate, reinterpret_cast<void *>(1));
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

TEST_F(EventTest, KillWakesABlockedWaiter)
{
    auto waiter = std::async(std::launch::async, [this] { return Wait(kInfinite); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(event_->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get().status, GC_ERR_ABORT);
    // The kill was consumed by the waiter.
    EXPECT_EQ(Wait(0).status, GC_ERR_TIMEOUT);
}

TEST_F(EventTest, KillsWithoutWaiterAreKeptAndCounted)
{
    EXPECT_EQ(event_->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(event_->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(Wait(kInfinite).status, GC_ERR_ABORT);
    EXPECT_EQ(Wait(kInfinite).status, GC_ERR_ABORT);
    EXPECT_EQ(Wait(0).status, GC_ERR_TIMEOUT);
}

TEST_F(EventTest, PendingKillWinsOverPendingData)
{
    AnnounceAndQueue(1);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);
    EXPECT_EQ(event_->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(Wait().status, GC_ERR_ABORT);
    EXPECT_EQ(Wait().status, GC_ERR_SUCCESS);
}

TEST_F(EventTest, SecondWaiterTimesOutWhileTheFirstWaits)
{
    auto first = std::async(std::launch::async, [this] { return Wait(kInfinite); });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The first waiter may not have taken the waiter lock yet: then this one
    // polls itself and times out all the same.
    EXPECT_EQ(Wait(30).status, GC_ERR_TIMEOUT);
    EXPECT_EQ(event_->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(first.get().status, GC_ERR_ABORT);
}

TEST_F(EventTest, UnregisterWakesTheWaiterWithoutWaitingForIt)
{
    auto waiter = std::async(std::launch::async, [this] { return Wait(kInfinite); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get().status, GC_ERR_ABORT);
    EXPECT_FALSE(HandleTable::Instance().GetEvent(reinterpret_cast<int64_t>(eventHandle_)));
    // Whoever still holds the event gets "not initialised".
    EXPECT_EQ(Wait(0).status, GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event_->Kill(), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event_->Flush(), GC_ERR_NOT_INITIALIZED);
}

TEST_F(EventTest, ClosingTheStreamWakesTheWaiter)
{
    AnnounceAndQueue(3);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    auto waiter = std::async(std::launch::async, [&] {
        for (;;) {
            const NewBuffer result = Wait(kInfinite);
            if (result.status != GC_ERR_SUCCESS)
                return result.status;
            stream_->QueueBuffer(result.handle);
        }
    });
    // Filled while the waiter takes and queues the buffers again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
    uint64_t filled = 0;
    while (filled < 10 && std::chrono::steady_clock::now() < deadline) {
        filled += stream_->Fill(1);
        std::this_thread::yield();
    }
    EXPECT_EQ(filled, 10u);
    stream_->Close();
    const int32_t status = waiter.get();
    // The waiter learns of the close either from its wake-up or from the
    // closed stream, depending on where it was.
    EXPECT_TRUE(status == GC_ERR_ABORT || status == GC_ERR_NOT_INITIALIZED) << status;
}

TEST_F(EventTest, ShortRecordLeavesTheBufferAndSizeQueryConsumesNothing)
{
    const std::vector<void *> handles = AnnounceAndQueue(1);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);

    uint8_t record[16];
    size_t size = 15;
    EXPECT_EQ(event_->GetData(record, &size, kLongWait), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 15u);
    size = 0;
    EXPECT_EQ(event_->GetData(nullptr, &size, kLongWait), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 0u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);

    uint64_t fired = 99;
    int32_t type = 0;
    size_t firedSize = sizeof fired;
    ASSERT_EQ(event_->GetInfo(EVENT_NUM_FIRED, &type, &fired, &firedSize), GC_ERR_SUCCESS);
    EXPECT_EQ(fired, 0u);

    const NewBuffer received = Wait();
    EXPECT_EQ(received.status, GC_ERR_SUCCESS);
    EXPECT_EQ(received.handle, handles[0]);
    ASSERT_EQ(event_->GetInfo(EVENT_NUM_FIRED, &type, &fired, &firedSize), GC_ERR_SUCCESS);
    EXPECT_EQ(fired, 1u);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

TEST_F(EventTest, Information)
{
    struct Case {
        int32_t command;
        int32_t type;
        uint64_t value;
    };
    for (const Case &expected :
         {Case{EVENT_EVENT_TYPE, INFO_DATATYPE_INT32, EVENT_NEW_BUFFER},
          Case{EVENT_NUM_IN_QUEUE, INFO_DATATYPE_SIZET, 0}, Case{EVENT_NUM_FIRED, INFO_DATATYPE_UINT64, 0},
          Case{EVENT_SIZE_MAX, INFO_DATATYPE_SIZET, 16}, Case{EVENT_INFO_DATA_SIZE_MAX, INFO_DATATYPE_SIZET, 8}}) {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        ASSERT_EQ(event_->GetInfo(expected.command, &type, &value, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, expected.type) << expected.command;
        EXPECT_EQ(ReadNumber(GC_ERR_SUCCESS, &value, size), expected.value) << expected.command;
    }
    int32_t type = 5;
    size_t size = 8;
    uint64_t value = 0;
    EXPECT_EQ(event_->GetInfo(77, &type, &value, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(size, 0u);
}

TEST_F(EventTest, DataInfoReadsOnlyTheRecordGiven)
{
    const uint64_t record[2] = {0x26, 0x1234};
    struct Case {
        size_t inSize;
        int32_t command;
        int32_t status;
        int32_t type;
        uint64_t value;
    };
    for (const Case &expected : {
             Case{4, EVENT_DATA_ID, GC_ERR_INVALID_PARAMETER, 0, 0},
             Case{8, EVENT_DATA_ID, GC_ERR_SUCCESS, INFO_DATATYPE_PTR, 0x26},
             Case{8, EVENT_DATA_NUMID, GC_ERR_SUCCESS, INFO_DATATYPE_UINT64, 0x26},
             Case{8, EVENT_DATA_VALUE, GC_ERR_INVALID_PARAMETER, 0, 0},
             Case{15, EVENT_DATA_VALUE, GC_ERR_INVALID_PARAMETER, 0, 0},
             Case{16, EVENT_DATA_VALUE, GC_ERR_SUCCESS, INFO_DATATYPE_PTR, 0x1234},
         }) {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(event_->GetDataInfo(record, expected.inSize, expected.command, &type, &value, &size), expected.status)
            << expected.inSize << " " << expected.command;
        EXPECT_EQ(type, expected.type);
        EXPECT_EQ(value, expected.value);
    }
    uint64_t value = 0;
    int32_t type = 3;
    size_t size = sizeof value;
    EXPECT_EQ(event_->GetDataInfo(record, 16, 9, &type, &value, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
}

TEST_F(EventTest, FlushDiscardsDeliveredBuffers)
{
    AnnounceAndQueue(2);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(2), 2u);
    EXPECT_EQ(event_->Flush(), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    EXPECT_EQ(Wait(0).status, GC_ERR_TIMEOUT);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

} // namespace
