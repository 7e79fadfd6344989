#include <future>
#include <set>
#include <vector>

#include "exports_fixture.h"

namespace {

using StreamExports = ExportsFixture;

struct Delivery {
    GC_ERROR status;
    BUFFER_HANDLE buffer;
    void *pPrivate;
};

Delivery Receive(EVENT_HANDLE hEvent, uint64_t timeout = kExportWait)
{
    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    Delivery delivery{EventGetData(hEvent, &data, &size, timeout), nullptr, nullptr};
    if (delivery.status == GC_ERR_SUCCESS) {
        // The consumer's way to read the record.
        INFO_DATATYPE type = 0;
        size_t infoSize = sizeof delivery.buffer;
        EXPECT_EQ(EventGetDataInfo(hEvent, &data, size, EVENT_DATA_ID, &type, &delivery.buffer, &infoSize),
                  GC_ERR_SUCCESS);
        infoSize = sizeof delivery.pPrivate;
        EXPECT_EQ(EventGetDataInfo(hEvent, &data, size, EVENT_DATA_VALUE, &type, &delivery.pPrivate, &infoSize),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(delivery.buffer, data.BufferHandle);
    }
    return delivery;
}

TEST_F(StreamExports, AllocateQueueRegisterStartGrabStopFlushRevoke)
{
    std::vector<BUFFER_HANDLE> buffers(4);
    for (size_t index = 0; index < buffers.size(); ++index)
        ASSERT_EQ(DSAllocAndAnnounceBuffer(hStream_, FakeStream::kPayloadSize, reinterpret_cast<void *>(index + 10),
                                           &buffers[index]),
                  GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers)
        ASSERT_EQ(DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);

    for (int frame = 1; frame <= 20; ++frame) {
        const Delivery delivery = Receive(hEvent);
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        const size_t index = reinterpret_cast<uintptr_t>(delivery.pPrivate) - 10;
        ASSERT_LT(index, buffers.size());
        EXPECT_EQ(delivery.buffer, buffers[index]);
        uint64_t frameID = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof frameID;
        ASSERT_EQ(DSGetBufferInfo(hStream_, delivery.buffer, BUFFER_INFO_FRAMEID, &type, &frameID, &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(frameID, static_cast<uint64_t>(frame));
        ASSERT_EQ(DSQueueBuffer(hStream_, delivery.buffer), GC_ERR_SUCCESS);
    }

    ASSERT_EQ(DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    ASSERT_EQ(GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) {
        void *memory = reinterpret_cast<void *>(0x1);
        void *pPrivate = nullptr;
        ASSERT_EQ(DSRevokeBuffer(hStream_, buffer, &memory, &pPrivate), GC_ERR_SUCCESS);
        EXPECT_EQ(memory, nullptr);
        EXPECT_NE(pPrivate, nullptr);
    }
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 0u);
    EXPECT_EQ(DSClose(hStream_), GC_ERR_SUCCESS);
    EXPECT_EQ(DSClose(hStream_), GC_ERR_INVALID_HANDLE);
}

TEST_F(StreamExports, OwnMemoryAndARequestedCount)
{
    std::vector<std::vector<uint8_t>> memory(3, std::vector<uint8_t>(FakeStream::kPayloadSize));
    std::vector<BUFFER_HANDLE> buffers(memory.size());
    for (size_t index = 0; index < memory.size(); ++index) {
        ASSERT_EQ(DSAnnounceBuffer(hStream_, memory[index].data(), memory[index].size(), nullptr, &buffers[index]),
                  GC_ERR_SUCCESS);
        ASSERT_EQ(DSQueueBuffer(hStream_, buffers[index]), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_SUCCESS);
    std::set<BUFFER_HANDLE> delivered;
    for (int frame = 0; frame < 2; ++frame)
        delivered.insert(Receive(hEvent).buffer);
    EXPECT_EQ(delivered.size(), 2u);
    // The capture stopped by itself, while the stream says it is grabbing
    // until it is stopped.
    const std::shared_ptr<FakeStream> stream = device_->Stream();
    EXPECT_FALSE(stream->EngineRunning());
    EXPECT_EQ(stream->Calls().stop, 1);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 1u);
    EXPECT_EQ(DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : delivered) {
        const auto index = static_cast<size_t>(reinterpret_cast<uintptr_t>(buffer) >> 4);
        EXPECT_NE(memory[index][0], 0);
    }
    ASSERT_EQ(DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (size_t index = 0; index < memory.size(); ++index) {
        void *base = nullptr;
        ASSERT_EQ(DSRevokeBuffer(hStream_, buffers[index], &base, nullptr), GC_ERR_SUCCESS);
        EXPECT_EQ(base, memory[index].data());
    }
}

TEST_F(StreamExports, EventGetDataBlockedBeforeTheStart)
{
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(DSAllocAndAnnounceBuffer(hStream_, FakeStream::kPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    auto waiter = std::async(std::launch::async, [hEvent] { return Receive(hEvent, kExportInfinite); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_EQ(DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    const Delivery delivery = waiter.get();
    EXPECT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(delivery.buffer, buffer);
    EXPECT_EQ(DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(StreamExports, EventKillWakesABlockedEventGetData)
{
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    EXPECT_EQ(Receive(hEvent, 0).status, GC_ERR_TIMEOUT);
    auto waiter = std::async(std::launch::async, [hEvent] { return Receive(hEvent, kExportInfinite).status; });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(EventKill(hEvent), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
}

TEST_F(StreamExports, DeviceClosedBeforeItsStream)
{
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(DSAllocAndAnnounceBuffer(hStream_, 64, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    auto waiter = std::async(std::launch::async, [hEvent] { return Receive(hEvent, kExportInfinite).status; });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    CloseDevice();
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
    size_t size = 0;
    EXPECT_EQ(EventGetData(hEvent, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSClose(hStream_), GC_ERR_INVALID_HANDLE);
}

TEST_F(StreamExports, StreamReopensAfterClose)
{
    DS_HANDLE again = nullptr;
    EXPECT_EQ(DevOpenDataStream(hDevice_, "Stream0", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(DevOpenDataStream(hDevice_, "Stream9", &again), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DevOpenDataStream(hDevice_, nullptr, &again), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DevOpenDataStream(hStream_, "Stream0", &again), GC_ERR_INVALID_HANDLE);
    ASSERT_EQ(DSClose(hStream_), GC_ERR_SUCCESS);
    ASSERT_EQ(DevOpenDataStream(hDevice_, "Stream0", &again), GC_ERR_SUCCESS);
    EXPECT_NE(again, hStream_);
    DEV_HANDLE parent = nullptr;
    EXPECT_EQ(DSGetParentDev(again, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hDevice_);
}

TEST_F(StreamExports, ArgumentChecks)
{
    BUFFER_HANDLE buffer = nullptr;
    INFO_DATATYPE type = 0;
    size_t size = 8;
    uint64_t value = 0;
    uint32_t count = 0;
    EXPECT_EQ(DSAllocAndAnnounceBuffer(hStream_, 0, nullptr, &buffer), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSAllocAndAnnounceBuffer(hStream_, 64, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSAnnounceBuffer(hStream_, nullptr, 64, nullptr, &buffer), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(DSAllocAndAnnounceBuffer(hStream_, 64, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(DSQueueBuffer(hStream_, nullptr), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSRevokeBuffer(hStream_, nullptr, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSGetBufferInfo(hStream_, buffer, BUFFER_INFO_SIZE, reinterpret_cast<INFO_DATATYPE *>(~uintptr_t{0}),
                              &value, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSGetBufferInfo(hStream_, buffer, BUFFER_INFO_SIZE, &type, &value, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSGetInfo(hStream_, STREAM_INFO_ID, nullptr, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSGetInfo(nullptr, STREAM_INFO_ID, &type, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSGetInfo(hDevice_, STREAM_INFO_ID, &type, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSGetBufferID(hStream_, 0, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DSGetParentDev(hStream_, nullptr), GC_ERR_INVALID_PARAMETER);

    // Part information of a single-part buffer: no data.
    EXPECT_EQ(DSGetNumBufferParts(hStream_, buffer, &count), GC_ERR_NO_DATA);
    EXPECT_EQ(DSGetBufferPartInfo(hStream_, buffer, 0, BUFFER_PART_INFO_DATA_SIZE, &type, &value, &size),
              GC_ERR_NO_DATA);
    size_t chunks = 0;
    EXPECT_EQ(DSGetBufferChunkData(hStream_, buffer, nullptr, &chunks), GC_ERR_NOT_IMPLEMENTED);

    EVENT_HANDLE hEvent = nullptr;
    EXPECT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GCRegisterEvent(buffer, EVENT_NEW_BUFFER, &hEvent), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(GCUnregisterEvent(buffer, EVENT_NEW_BUFFER), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(GCRegisterEvent(reinterpret_cast<void *>(0x41), EVENT_NEW_BUFFER, &hEvent), GC_ERR_INVALID_HANDLE);
    ASSERT_EQ(GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);

    const uint64_t record[2] = {0x6, 0x0};
    EXPECT_EQ(EventGetDataInfo(hEvent, record, 0, EVENT_DATA_ID, &type, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EventGetDataInfo(hEvent, record, 16, EVENT_DATA_ID, nullptr, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EventGetData(hEvent, &value, nullptr, 0), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EventGetInfo(hEvent, EVENT_SIZE_MAX, nullptr, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EventKill(hStream_), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(EventFlush(nullptr), GC_ERR_INVALID_HANDLE);
    size = sizeof value;
    EXPECT_EQ(EventGetInfo(hEvent, EVENT_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 16u);
    EXPECT_EQ(EventFlush(hEvent), GC_ERR_SUCCESS);

    GC_ERROR lastError = 0;
    char text[256];
    size_t textSize = sizeof text;
    EXPECT_EQ(EventGetData(hEvent, &value, &size, 0), GC_ERR_TIMEOUT);
    ASSERT_EQ(GCGetLastError(&lastError, text, &textSize), GC_ERR_SUCCESS);
    EXPECT_EQ(lastError, GC_ERR_TIMEOUT);
}

} // namespace
