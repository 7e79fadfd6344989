#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "gentl/framework/stream/default_event.h"
#include "platform/level_pipe.h"

// An event of the device module that carries records of fixed size: a tag
// that marks them as this producer's, the event ID and up to a maximum data
// size of event data, zero-filled. Records wait in a queue; the event's own
// pipe holds one byte while the queue is not empty, which wakes a waiter.
class CNodemapDeliveredEvent final : public CDefaultEvent {
public:
    // The first four bytes of every record, in host byte order.
    static constexpr uint32_t kRecordTag = 0x564C5445;
    // Tag and event ID.
    static constexpr size_t kRecordHeaderSize = 8;

    explicit CNodemapDeliveredEvent(size_t maxDataSize);
    ~CNodemapDeliveredEvent() override;

    // Makes the event's pipe and attaches the event to it. -1004 when the pipe
    // exists; -1020 when a pipe cannot be made, as then nothing could wake a
    // waiter; the event stays unattached then.
    int32_t CreatePipe();
    // Queues a record of the event ID and the data. Data beyond the maximum
    // data size drops the event.
    void Fire(uint32_t eventID, const void *data, size_t length);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    // Reads a record that GetData delivered: its event ID (EVENT_DATA_ID,
    // EVENT_DATA_NUMID) and its data (EVENT_DATA_VALUE).
    int32_t GetDataInfo(const void *pInBuffer, size_t iInSize, int32_t iInfoCmd, int32_t *piType, void *pOutBuffer,
                        size_t *piOutSize) override;
    // Drops every queued record.
    int32_t Flush() override;
    // Wakes a waiter with -1012, drops the records and closes the pipe.
    void Detach() override;

    size_t RecordSize() const { return maxDataSize_ + kRecordHeaderSize; }

protected:
    int32_t ReadEventData(void *pBuffer, size_t *piSize) override;

private:
    const size_t maxDataSize_;
    std::recursive_mutex mutex_; // guards the fields below
    std::deque<std::vector<uint8_t>> records_;
    uint64_t firedRecords_ = 0;
    platform::LevelPipe pipe_;
};
