#include "gentl/framework/stream/default_stream_buffer.h"

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/handle_table.h"
#include "gentl/trace.h"

namespace {

// Commands that describe data and so need an acquisition first.
bool NeedsNewData(int32_t iInfoCmd)
{
    switch (iInfoCmd) {
    case BUFFER_INFO_TIMESTAMP:
    case BUFFER_INFO_FRAMEID:
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
    case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
        return true;
    default:
        return false;
    }
}

// Commands that describe one image and so mean nothing for a multi-part buffer.
bool IsSingleImageCommand(int32_t iInfoCmd)
{
    switch (iInfoCmd) {
    case BUFFER_INFO_WIDTH:
    case BUFFER_INFO_HEIGHT:
    case BUFFER_INFO_XOFFSET:
    case BUFFER_INFO_YOFFSET:
    case BUFFER_INFO_XPADDING:
    case BUFFER_INFO_PIXELFORMAT:
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        return true;
    default:
        return false;
    }
}

size_t AsSize(uint64_t value)
{
    return static_cast<size_t>(value);
}

} // namespace

CDefaultStreamBuffer::CDefaultStreamBuffer(uint64_t index, void *hParentStream)
    : CQueueableStreamBuffer(index), parent_(hParentStream)
{
    frame_ = FrameInfo{};
}

CDefaultStreamBuffer::~CDefaultStreamBuffer() = default;

int32_t CDefaultStreamBuffer::GetNumPortURLs(uint32_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::GetPortInfo(int32_t, int32_t *, void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::GetPortURL(char *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::GetPortURLInfo(uint32_t, int32_t, int32_t *, void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::WritePort(uint64_t, const void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::ReadPort(uint64_t, void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::RegisterEvent(int32_t, void **)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::UnregisterEvent(int32_t)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::Open()
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::Open(uint64_t size, void *memory, void *pPrivate)
{
    Close();
    // A buffer object reused after a revoke tells nothing of its last frame.
    SetError(0, {});
    private_ = pPrivate;
    size_ = size;
    if (memory == nullptr) {
        // Zeroed, which also gives it all its pages now: left untouched, the
        // first frame copied into it would fault in every page and delay
        // the frames behind it.
        ownMemory_.reset(new uint8_t[AsSize(size)]());
        memory = ownMemory_.get();
    }
    memory_ = memory;
    return GC_ERR_SUCCESS;
}

int32_t CDefaultStreamBuffer::Close()
{
    ownMemory_.reset();
    memory_ = nullptr;
    private_ = nullptr;
    if (handle_ != nullptr && !IsBufferHandle(reinterpret_cast<int64_t>(handle_)))
        RemoveModuleHandle(handle_);
    handle_ = nullptr;
    ResetFrameInfo();
    return GC_ERR_SUCCESS;
}

void CDefaultStreamBuffer::ResetFrameInfo()
{
    frame_ = FrameInfo{};
}

void CDefaultStreamBuffer::SetError(uint32_t code, std::string text)
{
    errorCode_ = code;
    errorText_ = std::move(text);
}

int32_t CDefaultStreamBuffer::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    if (NeedsNewData(iInfoCmd) && !frame_.newData)
        return GC_ERR_NOT_AVAILABLE;
    if (IsSingleImageCommand(iInfoCmd) && frame_.payloadType == PAYLOAD_TYPE_MULTI_PART)
        return GC_ERR_NO_DATA;
    switch (iInfoCmd) {
    case BUFFER_INFO_BASE:
        return ReplyPtr("-", memory_, piType, pBuffer, piSize);
    case BUFFER_INFO_SIZE:
        return ReplySizeT("BUFFER_INFO_SIZE", AsSize(size_), piType, pBuffer, piSize);
    case BUFFER_INFO_USER_PTR:
        return ReplyPtr("-", private_, piType, pBuffer, piSize);
    case BUFFER_INFO_TIMESTAMP:
        return ReplyUInt64("BUFFER_INFO_TIMESTAMP", frame_.timestamp, piType, pBuffer, piSize);
    case BUFFER_INFO_NEW_DATA:
        return ReplyBool8("BUFFER_INFO_NEW_DATA", frame_.newData, piType, pBuffer, piSize);
    case BUFFER_INFO_IS_INCOMPLETE:
        return ReplyBool8("BUFFER_INFO_IS_INCOMPLETE", frame_.incomplete, piType, pBuffer, piSize);
    case BUFFER_INFO_SIZE_FILLED:
        return ReplySizeT("BUFFER_INFO_SIZE_FILLED", AsSize(frame_.sizeFilled), piType, pBuffer, piSize);
    case BUFFER_INFO_FRAMEID:
        return ReplyUInt64("BUFFER_INFO_FRAMEID", frame_.frameID, piType, pBuffer, piSize);
    case BUFFER_INFO_IMAGEPRESENT:
        return ReplyBool8("BUFFER_INFO_IMAGEPRESENT", frame_.imagePresent, piType, pBuffer, piSize);
    case BUFFER_INFO_IMAGEOFFSET:
        return ReplySizeT("BUFFER_INFO_IMAGEOFFSET", AsSize(frame_.imageOffset), piType, pBuffer, piSize);
    case BUFFER_INFO_PAYLOADTYPE:
        return ReplySizeT("BUFFER_INFO_PAYLOADTYPE", AsSize(frame_.payloadType), piType, pBuffer, piSize);
    case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
        return ReplySizeT("BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE", AsSize(frame_.deliveredChunkPayloadSize), piType,
                          pBuffer, piSize);
    case BUFFER_INFO_CHUNKLAYOUTID:
        return ReplyUInt64("BUFFER_INFO_CHUNKLAYOUTID", frame_.chunkLayoutID, piType, pBuffer, piSize);
    case BUFFER_INFO_PIXEL_ENDIANNESS:
        return ReplyInt32("BUFFER_INFO_PIXEL_ENDIANNESS", frame_.pixelEndianness, piType, pBuffer, piSize);
    case BUFFER_INFO_DATA_SIZE:
        return ReplySizeT("BUFFER_INFO_DATA_SIZE", AsSize(frame_.dataSize), piType, pBuffer, piSize);
    case BUFFER_INFO_CONTAINS_CHUNKDATA:
        return ReplyBool8("BUFFER_INFO_CONTAINS_CHUNKDATA", frame_.containsChunkData, piType, pBuffer, piSize);
    case BUFFER_INFO_VELTRA_XAPI_ERROR_CODE:
        return ReplyUInt32("BUFFER_INFO_VELTRA_XAPI_ERROR_CODE", errorCode_, piType, pBuffer, piSize);
    case BUFFER_INFO_VELTRA_XAPI_ERROR_MSG:
        return ReplyString("BUFFER_INFO_VELTRA_XAPI_ERROR_MSG", errorText_, piType, pBuffer, piSize);
    case BUFFER_INFO_TIMESTAMP_NS:
    case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
        return GC_ERR_NOT_IMPLEMENTED;
    default:
        return GetImageInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

int32_t CDefaultStreamBuffer::GetImageInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case BUFFER_INFO_WIDTH:
        return ReplySizeT("BUFFER_INFO_WIDTH", AsSize(frame_.width), piType, pBuffer, piSize);
    case BUFFER_INFO_HEIGHT:
        return ReplySizeT("BUFFER_INFO_HEIGHT", AsSize(frame_.height), piType, pBuffer, piSize);
    case BUFFER_INFO_XOFFSET:
        return ReplySizeT("BUFFER_INFO_XOFFSET", AsSize(frame_.xOffset), piType, pBuffer, piSize);
    case BUFFER_INFO_YOFFSET:
        return ReplySizeT("BUFFER_INFO_YOFFSET", AsSize(frame_.yOffset), piType, pBuffer, piSize);
    case BUFFER_INFO_XPADDING:
        return ReplySizeT("BUFFER_INFO_XPADDING", AsSize(frame_.xPadding), piType, pBuffer, piSize);
    case BUFFER_INFO_YPADDING:
        return ReplySizeT("BUFFER_INFO_YPADDING", AsSize(frame_.yPadding), piType, pBuffer, piSize);
    case BUFFER_INFO_PIXELFORMAT:
        return ReplyUInt64("BUFFER_INFO_PIXELFORMAT", frame_.pixelFormat, piType, pBuffer, piSize);
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
        return ReplyUInt64("BUFFER_INFO_PIXELFORMAT_NAMESPACE", frame_.pixelFormatNamespace, piType, pBuffer, piSize);
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        return ReplySizeT("BUFFER_INFO_DELIVERED_IMAGEHEIGHT", AsSize(frame_.deliveredImageHeight), piType, pBuffer,
                          piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CDefaultStreamBuffer::GetChunkData(SINGLE_CHUNK_DATA *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

int32_t CDefaultStreamBuffer::GetNumParts(uint32_t *piNumParts)
{
    if (frame_.partCount == 0)
        return GC_ERR_NO_DATA;
    if (piNumParts == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    *piNumParts = static_cast<uint32_t>(frame_.partCount);
    return GC_ERR_SUCCESS;
}

int32_t CDefaultStreamBuffer::GetPartInfo(uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                          size_t *piSize)
{
    if (frame_.partCount == 0)
        return GC_ERR_NO_DATA;
    if (iPartIndex >= frame_.partCount || iPartIndex >= kMaxParts)
        return GC_ERR_INVALID_INDEX;
    const PartInfo &part = frame_.parts[iPartIndex];
    switch (iInfoCmd) {
    case BUFFER_PART_INFO_BASE:
        return ReplyPtr("-", part.base, piType, pBuffer, piSize);
    case BUFFER_PART_INFO_DATA_SIZE:
        return ReplySizeT("BUFFER_PART_INFO_DATA_SIZE", AsSize(part.dataSize), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_DATA_TYPE:
        return ReplyInt32("BUFFER_PART_INFO_DATA_TYPE", part.dataType, piType, pBuffer, piSize);
    case BUFFER_PART_INFO_DATA_FORMAT:
        return ReplyUInt64("BUFFER_PART_INFO_DATA_FORMAT", part.dataFormat, piType, pBuffer, piSize);
    case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
        return ReplyUInt64("BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE", PIXELFORMAT_NAMESPACE_PFNC_32BIT, piType, pBuffer,
                           piSize);
    case BUFFER_PART_INFO_WIDTH:
        return ReplySizeT("BUFFER_PART_INFO_WIDTH", AsSize(part.width), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_HEIGHT:
        return ReplySizeT("BUFFER_PART_INFO_HEIGHT", AsSize(part.height), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_XOFFSET:
        return ReplySizeT("BUFFER_PART_INFO_XOFFSET", AsSize(part.xOffset), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_YOFFSET:
        return ReplySizeT("BUFFER_PART_INFO_YOFFSET", AsSize(part.yOffset), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_XPADDING:
        return ReplySizeT("BUFFER_PART_INFO_XPADDING", AsSize(part.xPadding), piType, pBuffer, piSize);
    case BUFFER_PART_INFO_SOURCE_ID:
        return ReplyUInt64("BUFFER_PART_INFO_SOURCE_ID", part.sourceID, piType, pBuffer, piSize);
    default:
        if (IsTraceEnabled(kTraceCalls, 5)) {
            TraceLine("<-- Exit from %s:", "GetBufferPartInfo");
            TraceLine("status = GC_ERR_NOT_IMPLEMENTED,Info not implemented");
        }
        return GC_ERR_NOT_IMPLEMENTED;
    }
}
