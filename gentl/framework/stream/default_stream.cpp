#include "gentl/framework/stream/default_stream.h"

#include <cstring>
#include <stdexcept>

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/stream/event_handles.h"
#include "gentl/handle_table.h"

namespace {

constexpr uint64_t kUnknownIndex = ~0ull;

void MoveAll(BufferQueue &source, BufferQueue &target)
{
    while (!source.Empty())
        target.Push(source.Head());
}

} // namespace

CDefaultStream::CDefaultStream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hParentDevice)
    : CDefaultModule<IStream>(hParentDevice), streamInfo_(std::move(streamInfo))
{
}

CDefaultStream::~CDefaultStream()
{
    ReleaseEventAndBuffers();
}

void CDefaultStream::ReleaseEventAndBuffers()
{
    ReleaseEvent();
    // The queues link the buffer objects: empty them before the objects go.
    revokedList_.RemoveAll();
    announcedQueue_.RemoveAll();
    inputQueue_.RemoveAll();
    outputQueue_.RemoveAll();
    acquiringQueue_.RemoveAll();
    buffers_.clear();
}

// ---- Life cycle and events ------------------------------------------------

int32_t CDefaultStream::Open()
{
    ModuleLock lock(*this);
    DeclareRegisters();
    CreatePortInfo();
    DeclarePortDocument(kDocumentRegister);
    MakeOutputPipe();
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

void CDefaultStream::MakeOutputPipe()
{
    // Without the pipe the new-buffer event has nothing to wait on; the
    // stream itself works on.
    outputQueue_.MakeSelfPipe();
}

int32_t CDefaultStream::Close()
{
    ModuleLock lock(*this);
    LowLevelStopAcquisition();
    ReleaseEventAndBuffers();
    streamInfo_.reset();
    RemoveModuleHandle(GetHandle());
    return CDefaultModule<IStream>::Close();
}

void CDefaultStream::ReleaseEvent()
{
    if (newBufferEvent_) {
        newBufferEvent_->Detach();
        newBufferEvent_.reset();
    }
}

int32_t CDefaultStream::RegisterEvent(int32_t iEventID, void **phEvent)
{
    return WhenOpen([&] {
        if (iEventID != EVENT_NEW_BUFFER)
            return GC_ERR_NOT_IMPLEMENTED;
        if (newBufferEvent_)
            return GC_ERR_RESOURCE_IN_USE;
        if (phEvent == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        auto event = std::make_shared<CEventNewBuffer>();
        platform::LevelPipe *pipes[] = {outputQueue_.SelfPipe(), GetNewBufferWaitHandle()};
        event->Attach(weak_from_this(), pipes, pipes[1] != nullptr ? 2 : 1);
        void *handle = EnterEventHandle(event);
        event->SetHandle(handle);
        newBufferEvent_ = std::move(event);
        *phEvent = handle;
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultStream::UnregisterEvent(int32_t iEventID)
{
    return WhenOpen([&] {
        if (iEventID != EVENT_NEW_BUFFER)
            return GC_ERR_NOT_IMPLEMENTED;
        if (!newBufferEvent_)
            return GC_ERR_INVALID_PARAMETER;
        ReleaseEvent();
        return GC_ERR_SUCCESS;
    });
}

std::string CDefaultStream::GetID()
{
    ModuleLock lock(*this);
    return GetInfoString(streamInfo_.get(), STREAM_INFO_ID, false);
}

// ---- Buffers ----------------------------------------------------------------

void *CDefaultStream::MakeBufferHandle(uint64_t index)
{
    // An index beyond the handle range turns negative here, which the handle
    // table refuses like any index that does not fit.
    return reinterpret_cast<void *>(::MakeBufferHandle(static_cast<int64_t>(index)));
}

uint64_t CDefaultStream::BufferIndexOf(void *hBuffer)
{
    const int64_t value = reinterpret_cast<int64_t>(hBuffer);
    if (IsBufferHandle(value))
        return static_cast<uint64_t>(BufferIndexFromHandle(value));
    const std::shared_ptr<IModule> module = FindModule(hBuffer);
    auto *buffer = dynamic_cast<IStreamBuffer *>(module.get());
    if (buffer == nullptr || buffer->GetParent() != GetHandle())
        return kUnknownIndex;
    auto *queueable = dynamic_cast<CQueueableStreamBuffer *>(buffer);
    if (queueable == nullptr || queueable->Index() >= buffers_.size() ||
        buffers_[queueable->Index()].get() != queueable)
        return kUnknownIndex;
    return queueable->Index();
}

CQueueableStreamBuffer *CDefaultStream::BufferAt(uint64_t index) const
{
    return index < buffers_.size() ? buffers_[index].get() : nullptr;
}

CQueueableStreamBuffer *CDefaultStream::FindAnnouncedBuffer(void *hBuffer)
{
    CQueueableStreamBuffer *buffer = BufferAt(BufferIndexOf(hBuffer));
    return buffer != nullptr && !revokedList_.Contains(buffer) ? buffer : nullptr;
}

uint64_t CDefaultStream::AnnouncedCount() const
{
    return buffers_.size() - revokedList_.Count();
}

bool CDefaultStream::HasMemory(const void *memory) const
{
    for (const auto &buffer : buffers_) {
        if (buffer->GetBase() == memory)
            return true;
    }
    return false;
}

CQueueableStreamBuffer *CDefaultStream::TakeFreeBufferObject()
{
    if (revokedList_.Empty()) {
        std::shared_ptr<CQueueableStreamBuffer> buffer = CreateBuffer(buffers_.size());
        buffers_.push_back(buffer);
        revokedList_.Push(buffer.get());
    }
    return revokedList_.Head();
}

int32_t CDefaultStream::AllocAndAnnounceBuffer(uint64_t iSize, void *pPrivate, void **phBuffer)
{
    return AnnounceBuffer(nullptr, iSize, pPrivate, phBuffer);
}

int32_t CDefaultStream::AnnounceBuffer(void *pBuffer, uint64_t iSize, void *pPrivate, void **phBuffer)
{
    return WhenOpen([&]() -> int32_t {
        if (phBuffer == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        *phBuffer = nullptr;
        if (acquiring_ && !announceAnytime_)
            return GC_ERR_BUSY;
        if (pBuffer != nullptr && HasMemory(pBuffer))
            return GC_ERR_RESOURCE_IN_USE;
        CQueueableStreamBuffer *buffer = TakeFreeBufferObject();
        int32_t status = buffer->Open(iSize, pBuffer, pPrivate);
        if (status != GC_ERR_SUCCESS)
            return status;
        status = LowLevelRegisterBuffer(buffer);
        if (status != GC_ERR_SUCCESS) {
            buffer->Close();
            return status;
        }
        announcedQueue_.Push(buffer);
        void *handle = MakeBufferHandle(buffer->Index());
        buffer->SetHandle(handle);
        *phBuffer = handle;
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultStream::RevokeBuffer(void *hBuffer, void **pBuffer, void **pPrivate)
{
    return WhenOpen([&]() -> int32_t {
        CQueueableStreamBuffer *buffer = BufferAt(BufferIndexOf(hBuffer));
        if (buffer == nullptr)
            return GC_ERR_INVALID_HANDLE;
        if (!announcedQueue_.Contains(buffer))
            return GC_ERR_BUSY;
        const int32_t status = LowLevelDeregisterBuffer(buffer);
        if (status != GC_ERR_SUCCESS)
            return status;
        if (pPrivate != nullptr)
            *pPrivate = buffer->GetPrivate();
        if (pBuffer != nullptr)
            *pBuffer = buffer->IsProducerAllocated() ? nullptr : buffer->GetBase();
        buffer->Close();
        revokedList_.Push(buffer);
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultStream::GetBufferID(uint32_t iIndex, void **phBuffer)
{
    return WhenOpen([&] {
        if (phBuffer == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        uint32_t position = 0;
        for (const auto &buffer : buffers_) {
            if (revokedList_.Contains(buffer.get()))
                continue;
            if (position++ == iIndex) {
                *phBuffer = buffer->GetHandle();
                return GC_ERR_SUCCESS;
            }
        }
        return GC_ERR_INVALID_INDEX;
    });
}

int32_t CDefaultStream::QueueBuffer(void *hBuffer)
{
    return WhenOpen([&]() -> int32_t {
        CQueueableStreamBuffer *buffer = BufferAt(BufferIndexOf(hBuffer));
        if (buffer == nullptr)
            return GC_ERR_INVALID_HANDLE;
        if (!announcedQueue_.Contains(buffer))
            return GC_ERR_RESOURCE_IN_USE;
        return LowLevelQueueBuffer(buffer);
    });
}

int32_t CDefaultStream::GetBufferInfo(void *hBuffer, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return WithAnnouncedBuffer(hBuffer, [&](CQueueableStreamBuffer &buffer) {
        switch (iInfoCmd) {
        case BUFFER_INFO_IS_QUEUED: {
            const bool queued =
                inputQueue_.Contains(&buffer) || acquiringQueue_.Contains(&buffer) || outputQueue_.Contains(&buffer);
            return ReplyBool8("BUFFER_INFO_IS_QUEUED", queued, piType, pBuffer, piSize);
        }
        case BUFFER_INFO_IS_ACQUIRING:
            return ReplyBool8("BUFFER_INFO_IS_ACQUIRING", acquiringQueue_.Contains(&buffer), piType, pBuffer, piSize);
        case BUFFER_INFO_TLTYPE:
            if (!streamInfo_)
                return ReplyNotImplemented(piType, piSize);
            return streamInfo_->GetInfo(STREAM_INFO_TLTYPE, piType, pBuffer, piSize);
        default:
            return buffer.GetInfo(iInfoCmd, piType, pBuffer, piSize);
        }
    });
}

int32_t CDefaultStream::GetBufferChunkData(void *hBuffer, SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks)
{
    return WithAnnouncedBuffer(
        hBuffer, [&](CQueueableStreamBuffer &buffer) { return buffer.GetChunkData(pChunkData, piNumChunks); });
}

int32_t CDefaultStream::GetNumBufferParts(void *hBuffer, uint32_t *piNumParts)
{
    return WithAnnouncedBuffer(hBuffer, [&](CQueueableStreamBuffer &buffer) { return buffer.GetNumParts(piNumParts); });
}

int32_t CDefaultStream::GetBufferPartInfo(void *hBuffer, uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType,
                                          void *pBuffer, size_t *piSize)
{
    return WithAnnouncedBuffer(hBuffer, [&](CQueueableStreamBuffer &buffer) {
        return buffer.GetPartInfo(iPartIndex, iInfoCmd, piType, pBuffer, piSize);
    });
}

// ---- Queues and acquisition ------------------------------------------------

BufferQueue &CDefaultStream::GetQueue(uint32_t kind)
{
    switch (kind) {
    case kAnnouncedQueue:
        return announcedQueue_;
    case kInputQueue:
        return inputQueue_;
    case kAcquiringQueue:
        return acquiringQueue_;
    case kOutputQueue:
        return outputQueue_;
    default:
        throw std::invalid_argument("Argument for GetQueue() is invalid.");
    }
}

int32_t CDefaultStream::MoveBuffers(uint32_t mask, uint32_t target)
{
    BufferQueue &targetQueue = GetQueue(target);
    if ((mask & kOutputQueue) != 0 && target != kOutputQueue)
        MoveAll(outputQueue_, targetQueue);
    int32_t result = GC_ERR_SUCCESS;
    if ((mask & kAcquiringQueue) != 0 && target != kAcquiringQueue)
        result = LowLevelFlushAcquiring(target);
    if ((mask & kInputQueue) != 0 && target != kInputQueue)
        MoveAll(inputQueue_, targetQueue);
    if ((mask & kAnnouncedQueue) != 0 && target != kAnnouncedQueue)
        MoveAll(announcedQueue_, targetQueue);
    return result;
}

int32_t CDefaultStream::FlushQueue(int32_t iOperation)
{
    return WhenOpen([&]() -> int32_t {
        LowLevelUpdateQueues();
        int32_t result = GC_ERR_SUCCESS;
        switch (iOperation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT:
            return MoveBuffers(kInputQueue | kAcquiringQueue, kOutputQueue);
        case ACQ_QUEUE_OUTPUT_DISCARD:
            return MoveBuffers(kOutputQueue, kAnnouncedQueue);
        case ACQ_QUEUE_ALL_TO_INPUT: {
            const int32_t first = MoveBuffers(kAnnouncedQueue, kInputQueue);
            const int32_t second = MoveBuffers(kAcquiringQueue | kOutputQueue, kInputQueue);
            result = first != GC_ERR_SUCCESS ? first : second;
            break;
        }
        case ACQ_QUEUE_UNQUEUED_TO_INPUT:
            result = MoveBuffers(kAnnouncedQueue, kInputQueue);
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            result = MoveBuffers(kAllQueues, kAnnouncedQueue);
            break;
        default:
            return GC_ERR_NOT_IMPLEMENTED;
        }
        LowLevelUpdateQueues();
        return result;
    });
}

int32_t CDefaultStream::StartAcquisition(int32_t iStartFlags, uint64_t iNumToAcquire)
{
    return WhenOpen([&]() -> int32_t {
        if (acquiring_)
            return GC_ERR_RESOURCE_IN_USE;
        if (iNumToAcquire == 0)
            return GC_ERR_INVALID_PARAMETER;
        if (!announceAnytime_ && AnnouncedCount() == 0)
            return GC_ERR_INVALID_BUFFER;
        if (iStartFlags != ACQ_START_FLAGS_DEFAULT)
            return GC_ERR_NOT_IMPLEMENTED;
        requestedCount_ = iNumToAcquire;
        deliveredCount_ = 0;
        acquiring_ = true;
        int32_t status = LowLevelPrepareAcquisition();
        if (status != GC_ERR_SUCCESS) {
            acquiring_ = false;
            return status;
        }
        LowLevelUpdateQueues();
        status = LowLevelStartAcquisition();
        if (status != GC_ERR_SUCCESS) {
            // The engine may have started in part: stop what did.
            acquiring_ = false;
            StopEngine();
        }
        return status;
    });
}

int32_t CDefaultStream::StopAcquisition(int32_t iStopFlags)
{
    return WhenOpen([&]() -> int32_t {
        if (!acquiring_)
            return GC_ERR_RESOURCE_IN_USE;
        LowLevelUpdateQueues();
        if (static_cast<uint32_t>(iStopFlags) > ACQ_STOP_FLAGS_KILL)
            return GC_ERR_NOT_IMPLEMENTED;
        acquiring_ = false;
        return StopEngine();
    });
}

int32_t CDefaultStream::StopEngine()
{
    const int32_t aborted = LowLevelAbortAcquisition();
    const int32_t stopped = LowLevelStopAcquisition();
    return aborted != GC_ERR_SUCCESS ? aborted : stopped;
}

int32_t CDefaultStream::StopAfterRequestedCount()
{
    LowLevelUpdateQueues();
    return StopEngine();
}

int32_t CDefaultStream::FetchDeliveredBuffer(void *pRecord, size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        if (piSize == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        // Only the event's waiter fetches, so no one else waits on the output
        // queue's pipe meanwhile: a buffer that arrives and is delivered here
        // at once leaves the pipe alone.
        BufferQueue::SelfPipeHold hold(outputQueue_);
        const int32_t status = LowLevelUpdateQueues();
        if (status != GC_ERR_SUCCESS)
            return status;
        if (outputQueue_.Empty())
            return GC_ERR_NO_DATA;
        CQueueableStreamBuffer *buffer = outputQueue_.Head();
        if (pRecord == nullptr) {
            // A size query: the buffer stays for the next call.
            *piSize = CEventNewBuffer::kRecordSize;
            return GC_ERR_SUCCESS;
        }
        if (*piSize < CEventNewBuffer::kRecordSize)
            return GC_ERR_BUFFER_TOO_SMALL;
        const uint64_t record[2] = {reinterpret_cast<uintptr_t>(buffer->GetHandle()),
                                    reinterpret_cast<uintptr_t>(buffer->GetPrivate())};
        std::memcpy(pRecord, record, sizeof record);
        *piSize = CEventNewBuffer::kRecordSize;
        ++deliveredCount_;
        // The buffer is the consumer's now, whatever the engine does next.
        announcedQueue_.Push(buffer);
        if (deliveredCount_ == requestedCount_ && requestedCount_ != kAcquireUnlimited) {
            // A failing stop is the engine's to report; the buffer is delivered.
            StopAfterRequestedCount();
        }
        return GC_ERR_SUCCESS;
    });
}

// ---- Information -------------------------------------------------------------

int32_t CDefaultStream::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return WhenOpen([&] { return StreamInfoReply(iInfoCmd, piType, pBuffer, piSize); });
}

int32_t CDefaultStream::StreamInfoReply(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case STREAM_INFO_ID:
    case STREAM_INFO_TLTYPE:
        if (!streamInfo_)
            return ReplyNotImplemented(piType, piSize);
        return streamInfo_->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    case STREAM_INFO_NUM_DELIVERED:
        return ReplyUInt64("STREAM_INFO_NUM_DELIVERED", deliveredCount_, piType, pBuffer, piSize);
    case STREAM_INFO_NUM_UNDERRUN:
        return ReplyUInt64("STREAM_INFO_NUM_UNDERRUN", LowLevelGetUnderrunCount(), piType, pBuffer, piSize);
    case STREAM_INFO_NUM_ANNOUNCED:
        return ReplySizeT("STREAM_INFO_NUM_ANNOUNCED",
                          announcedQueue_.Count() + inputQueue_.Count() + acquiringQueue_.Count() +
                              outputQueue_.Count(),
                          piType, pBuffer, piSize);
    case STREAM_INFO_NUM_QUEUED:
        LowLevelUpdateQueues();
        return ReplySizeT("STREAM_INFO_NUM_QUEUED", inputQueue_.Count() + acquiringQueue_.Count(), piType, pBuffer,
                          piSize);
    case STREAM_INFO_NUM_AWAIT_DELIVERY:
        LowLevelUpdateQueues();
        return ReplySizeT("STREAM_INFO_NUM_AWAIT_DELIVERY", outputQueue_.Count(), piType, pBuffer, piSize);
    case STREAM_INFO_NUM_STARTED:
        return ReplyUInt64("STREAM_INFO_NUM_STARTED", acquiringQueue_.Count(), piType, pBuffer, piSize);
    case STREAM_INFO_PAYLOAD_SIZE:
        return ReplySizeT("STREAM_INFO_PAYLOAD_SIZE", LowLevelGetPayloadSize(), piType, pBuffer, piSize);
    case STREAM_INFO_IS_GRABBING:
        return ReplyBool8("STREAM_INFO_IS_GRABBING", acquiring_, piType, pBuffer, piSize);
    case STREAM_INFO_DEFINES_PAYLOADSIZE:
        return ReplyBool8("STREAM_INFO_DEFINES_PAYLOADSIZE", LowLevelGetPayloadSize() != 0, piType, pBuffer, piSize);
    case STREAM_INFO_NUM_CHUNKS_MAX:
        return ReplySizeT("STREAM_INFO_NUM_CHUNKS_MAX", 0, piType, pBuffer, piSize);
    case STREAM_INFO_BUF_ANNOUNCE_MIN:
        return ReplySizeT("STREAM_INFO_BUF_ANNOUNCE_MIN", 1, piType, pBuffer, piSize);
    case STREAM_INFO_BUF_ALIGNMENT:
        return ReplySizeT("STREAM_INFO_BUF_ALIGNMENT", 1, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}
