#pragma once

// The stream of the two-camera board's first camera as the stream tests
// open it.

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/simulated_board_fixture.h"

namespace consumer_test {

// A small image: YUV 4:2:2, two bytes a pixel.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr size_t kPayloadSize = size_t{kWidth} * kHeight * 2;
constexpr uint8_t kUnfilled = 0xEE;

struct Delivery {
    GC_ERROR status = GC_ERR_ERROR;
    EVENT_NEW_BUFFER_DATA record{}; // as EventGetData wrote it; packed
    size_t size = 0;
    // The record's fields, copied out of the packed layout.
    BUFFER_HANDLE buffer = nullptr;
    void *pPrivate = nullptr;
};

// The first camera set to a small image, its stream open with the new-buffer
// event registered.
class StreamDeliveryTest : public SimulatedBoardTest {
protected:
    StreamDeliveryTest() : SimulatedBoardTest(TwoCameraProducer()) {}

    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        ASSERT_EQ(WriteUInt32(hRemote_, kWidthRegister, kWidth), GC_ERR_SUCCESS);
        ASSERT_EQ(WriteUInt32(hRemote_, kHeightRegister, kHeight), GC_ERR_SUCCESS);
        hStream_ = OpenStream(hDevice_);
        ASSERT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS);
        ASSERT_EQ(StreamInfo(STREAM_INFO_PAYLOAD_SIZE), kPayloadSize);
    }

    // Buffer i carries the private pointer i + 1, which names it in records.
    std::vector<BUFFER_HANDLE> AllocateBuffers(size_t count)
    {
        std::vector<BUFFER_HANDLE> buffers(count);
        for (size_t index = 0; index < count; ++index)
            EXPECT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kPayloadSize, PrivateOf(index), &buffers[index]),
                      GC_ERR_SUCCESS);
        return buffers;
    }

    static void *PrivateOf(size_t index) { return reinterpret_cast<void *>(index + 1); }

    void Queue(BUFFER_HANDLE buffer) { EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS); }

    // The stream's acquisition of `count` buffers, then the camera's.
    GC_ERROR Start(uint64_t count = GENTL_INFINITE)
    {
        const GC_ERROR status = gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, count);
        return status != GC_ERR_SUCCESS ? status : WriteUInt32(hRemote_, kAcquisitionStartRegister, 1);
    }

    GC_ERROR Stop() { return StopAcquisition(hStream_); }

    Delivery Receive(uint64_t timeout = kLongWait)
    {
        Delivery delivery;
        delivery.size = sizeof delivery.record;
        delivery.status = gentl_.EventGetData(hEvent_, &delivery.record, &delivery.size, timeout);
        delivery.buffer = delivery.record.BufferHandle;
        delivery.pPrivate = delivery.record.pUserPointer;
        return delivery;
    }

    // The private pointers of `count` deliveries, in order; then no more
    // may come.
    std::vector<void *> ReceiveExactly(size_t count)
    {
        std::vector<void *> received;
        for (size_t index = 0; index < count; ++index) {
            const Delivery delivery = Receive();
            EXPECT_EQ(delivery.status, GC_ERR_SUCCESS) << index;
            received.push_back(delivery.pPrivate);
        }
        EXPECT_EQ(Receive(kNoWait).status, GC_ERR_TIMEOUT);
        return received;
    }

    // Waits (bounded) until `count` buffers wait for delivery.
    bool WaitUntilAwaitingDelivery(uint64_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
        while (StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    uint64_t StreamInfo(STREAM_INFO_CMD command) { return StreamInfoNumber(hStream_, command); }

    // Boolean replies are one byte.
    bool IsGrabbing() { return (StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF) != 0; }

    uint64_t BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
    {
        return BufferInfoNumber(hStream_, buffer, command);
    }

    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
};

} // namespace consumer_test
