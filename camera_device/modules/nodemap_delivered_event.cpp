#include "camera_device/modules/nodemap_delivered_event.h"

#include <cstring>

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

namespace {

constexpr size_t kEventIDOffset = 4;

uint32_t RecordWord(const void *record, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t *>(record) + offset, sizeof word);
    return word;
}

} // namespace

CNodemapDeliveredEvent::CNodemapDeliveredEvent(size_t maxDataSize) : maxDataSize_(maxDataSize) {}

CNodemapDeliveredEvent::~CNodemapDeliveredEvent()
{
    Detach();
}

int32_t CNodemapDeliveredEvent::CreatePipe()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (pipe_.isValid())
        return GC_ERR_RESOURCE_IN_USE;
    platform::LevelPipe pipe = platform::LevelPipe::create();
    if (!pipe.isValid())
        return GC_ERR_RESOURCE_EXHAUSTED;
    platform::LevelPipe *const pipes[] = {&pipe};
    SetWaitHandles(pipes, 1);
    if (!CanWakeWaiters()) {
        CDefaultEvent::Detach();
        return GC_ERR_RESOURCE_EXHAUSTED;
    }
    pipe_ = std::move(pipe);
    return GC_ERR_SUCCESS;
}

void CNodemapDeliveredEvent::Fire(uint32_t eventID, const void *data, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (length > maxDataSize_)
        return;
    std::vector<uint8_t> record(RecordSize(), 0);
    const uint32_t tag = kRecordTag;
    std::memcpy(record.data(), &tag, sizeof tag);
    std::memcpy(record.data() + kEventIDOffset, &eventID, sizeof eventID);
    if (length > 0)
        std::memcpy(record.data() + kRecordHeaderSize, data, length);
    records_.push_back(std::move(record));
    ++firedRecords_;
    pipe_.signal();
}

int32_t CNodemapDeliveredEvent::ReadEventData(void *pBuffer, size_t *piSize)
{
    if (piSize == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (records_.empty())
        return GC_ERR_NOT_AVAILABLE;
    const std::vector<uint8_t> &record = records_.front();
    if (pBuffer == nullptr) {
        *piSize = record.size();
        return GC_ERR_SUCCESS;
    }
    if (*piSize < record.size())
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, record.data(), record.size());
    *piSize = record.size();
    records_.pop_front();
    if (records_.empty())
        pipe_.clear();
    return GC_ERR_SUCCESS;
}

int32_t CNodemapDeliveredEvent::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        return ReplyInt32("EVENT_EVENT_TYPE", EVENT_MODULE, piType, pBuffer, piSize);
    case EVENT_NUM_IN_QUEUE:
        return ReplyUInt64("EVENT_NUM_IN_QUEUE", records_.size(), piType, pBuffer, piSize);
    case EVENT_NUM_FIRED:
        return ReplyUInt64("EVENT_NUM_FIRED", firedRecords_, piType, pBuffer, piSize);
    case EVENT_SIZE_MAX:
        return ReplySizeT("EVENT_SIZE_MAX", RecordSize(), piType, pBuffer, piSize);
    case EVENT_INFO_DATA_SIZE_MAX:
        return ReplySizeT("EVENT_INFO_DATA_SIZE_MAX", maxDataSize_, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CNodemapDeliveredEvent::GetDataInfo(const void *pInBuffer, size_t iInSize, int32_t iInfoCmd, int32_t *piType,
                                            void *pOutBuffer, size_t *piOutSize)
{
    if (pInBuffer == nullptr || iInSize < kRecordHeaderSize)
        return GC_ERR_INVALID_PARAMETER;
    if (RecordWord(pInBuffer, 0) != kRecordTag)
        return GC_ERR_INVALID_BUFFER;
    const uint32_t eventID = RecordWord(pInBuffer, kEventIDOffset);
    switch (iInfoCmd) {
    case EVENT_DATA_ID:
        return ReplyInt32("EVENT_DATA_ID", static_cast<int32_t>(eventID), piType, pOutBuffer, piOutSize);
    case EVENT_DATA_VALUE:
        return ReplyBuffer(static_cast<const uint8_t *>(pInBuffer) + kRecordHeaderSize, iInSize - kRecordHeaderSize,
                           piType, pOutBuffer, piOutSize);
    case EVENT_DATA_NUMID:
        return ReplyUInt64("EVENT_DATA_NUMID", eventID, piType, pOutBuffer, piOutSize);
    default:
        return ReplyNotImplemented(piType, piOutSize);
    }
}

int32_t CNodemapDeliveredEvent::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    records_.clear();
    pipe_.clear();
    return GC_ERR_SUCCESS;
}

void CNodemapDeliveredEvent::Detach()
{
    CDefaultEvent::Detach();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Flush();
    pipe_ = platform::LevelPipe();
}
