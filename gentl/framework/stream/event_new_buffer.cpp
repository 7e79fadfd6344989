/*
 * Implements the stream side of the new-buffer event. Attach stores a weak reference to the stream
 * under streamMutex_ and then hands the wait pipes to the base event. Each query turns that weak
 * reference into a shared one for as long as it runs, and answers GC_ERR_NOT_INITIALIZED once the
 * event is detached or the stream is gone. Data reads go to the stream's FetchDeliveredBuffer, and
 * GetDataInfo decodes the 16-byte record that such a read produces.
 */
#include "gentl/framework/stream/event_new_buffer.h"

#include <cstring>

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

namespace {

// The record holds two 8-byte words in host order: the buffer handle, then
// the buffer's private pointer.
constexpr size_t kWordSize = 8;

// memcpy reads the 8 bytes at any alignment, in host byte order, so offset 0 gives the handle and
// offset 8 gives the private pointer.
uint64_t RecordWord(const void *record, size_t offset)
{
    uint64_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t *>(record) + offset, sizeof word);
    return word;
}

// Going through uintptr_t narrows the word to the platform's pointer width before the cast.
void *AsPointer(uint64_t word)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(word));
}

} // namespace

CEventNewBuffer::~CEventNewBuffer()
{
    // Detaching here clears the stream reference and runs the base teardown even when the owner
    // never called Detach.
    Detach();
}

int32_t CEventNewBuffer::Attach(std::weak_ptr<IStream> stream, platform::LevelPipe *const *pipes, size_t count)
{
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_ = std::move(stream);
    }
    // The stream is stored before the pipes are installed, so a waiter woken by them already finds
    // a stream to read from.
    SetWaitHandles(pipes, count);
    return GC_ERR_SUCCESS;
}

void CEventNewBuffer::Detach()
{
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_.reset();
    }
    // Teardown runs after streamMutex_ is released, and the stream is already cleared, so any read
    // from now on answers GC_ERR_NOT_INITIALIZED.
    Teardown();
}

std::shared_ptr<IStream> CEventNewBuffer::Stream()
{
    std::lock_guard<std::mutex> lock(streamMutex_);
    // lock() gives an empty pointer once the stream is destroyed; a non-empty copy keeps the
    // stream alive for the caller's whole call.
    return stream_.lock();
}

int32_t CEventNewBuffer::ReadEventData(void *pBuffer, size_t *piSize)
{
    const auto stream = Stream();
    if (!stream)
        return GC_ERR_NOT_INITIALIZED;
    return stream->FetchDeliveredBuffer(pBuffer, piSize);
}

int32_t CEventNewBuffer::Flush()
{
    const auto stream = Stream();
    if (!stream)
        return GC_ERR_NOT_INITIALIZED;
    return stream->FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD);
}

int32_t CEventNewBuffer::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    const auto stream = Stream();
    if (!stream)
        return GC_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        return ReplyInt32("EVENT_EVENT_TYPE", EVENT_NEW_BUFFER, piType, pBuffer, piSize);
    case EVENT_NUM_IN_QUEUE:
        // The queue count is the stream's own count of buffers awaiting delivery, not a count kept
        // by the event.
        return stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, piType, pBuffer, piSize);
    case EVENT_NUM_FIRED:
        return ReplyUInt64("EVENT_NUM_FIRED", GetFiredCount(), piType, pBuffer, piSize);
    case EVENT_SIZE_MAX:
        return ReplySizeT("EVENT_SIZE_MAX", kRecordSize, piType, pBuffer, piSize);
    case EVENT_INFO_DATA_SIZE_MAX:
        // A single data item is one 8-byte word, while a whole record (EVENT_SIZE_MAX) is 16
        // bytes.
        return ReplySizeT("EVENT_INFO_DATA_SIZE_MAX", kWordSize, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CEventNewBuffer::GetDataInfo(const void *pInBuffer, size_t iInSize, int32_t iInfoCmd, int32_t *piType,
                                     void *pOutBuffer, size_t *piOutSize)
{
    // ID and NUMID need only the first word, so an 8-byte record is enough for them, but not for
    // EVENT_DATA_VALUE.
    if (pInBuffer == nullptr || iInSize < kWordSize)
        return GC_ERR_INVALID_PARAMETER;
    switch (iInfoCmd) {
    case EVENT_DATA_ID:
        return ReplyPtr("EVENT_DATA_ID", AsPointer(RecordWord(pInBuffer, 0)), piType, pOutBuffer, piOutSize);
    case EVENT_DATA_VALUE:
        // The private pointer is the record's second word: a shorter record
        // has none to give.
        if (iInSize < kRecordSize)
            return GC_ERR_INVALID_PARAMETER;
        return ReplyPtr("EVENT_DATA_VALUE", AsPointer(RecordWord(pInBuffer, kWordSize)), piType, pOutBuffer, piOutSize);
    case EVENT_DATA_NUMID:
        // NUMID gives the same first word as EVENT_DATA_ID, as an integer instead of a pointer.
        return ReplyUInt64("EVENT_DATA_NUMID", RecordWord(pInBuffer, 0), piType, pOutBuffer, piOutSize);
    default:
        return ReplyNotImplemented(piType, piOutSize);
    }
}
