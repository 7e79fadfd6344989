#include "camera_device/modules/stream.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>

#include "camera_device/port/camera_device_port.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/framework/register_map.h"
#include "gentl/last_error.h"

namespace {

using GenTLProducer::LogLevel;

constexpr const char *kPortID = "Veltra XELO GenTL Stream Port";

// Error codes of the producer's BUFFER_INFO_VELTRA_XAPI_ERROR_CODE that the
// stream sets itself; otherwise the grabber's status of the frame stands.
constexpr uint32_t kBufferSmallerThanPayload = 14;
constexpr uint32_t kTakenBackUnfilled = 15;

int32_t MapV4lXError(V4lXResult code)
{
    switch (code) {
    case 5:
        return GC_ERR_TIMEOUT;
    case 6:
    case 7:
        return GC_ERR_NOT_AVAILABLE;
    default:
        return GC_ERR_ERROR;
    }
}

// Every buffer of the stream comes from Stream::CreateBuffer.
StreamBuffer &AsStreamBuffer(CQueueableStreamBuffer *buffer)
{
    return *static_cast<StreamBuffer *>(buffer);
}

// A buffer returned without a frame of this acquisition: whatever it held
// before is no longer its content.
void MarkUnfilled(StreamBuffer &buffer, uint32_t errorCode)
{
    buffer.ResetFrameInfo();
    buffer.Frame().incomplete = true;
    buffer.SetError(errorCode, {});
}

void ApplyGrabResult(StreamBuffer &buffer, const V4lX::CompletedBuffer &result, uint64_t frameIdBase)
{
    CDefaultStreamBuffer::FrameInfo &frame = buffer.Frame();
    frame.newData = true;
    frame.incomplete = result.status != V4lX::kSuccess;
    frame.imagePresent = true;
    buffer.SetError(static_cast<uint32_t>(result.status), {});
    if (frame.incomplete)
        return;
    // Single-part images without chunks: the data is the image.
    frame.sizeFilled = result.size;
    frame.dataSize = result.size;
    frame.timestamp = result.timestamp;
    frame.width = result.width;
    frame.height = result.height;
    frame.xOffset = result.offsetX;
    frame.yOffset = result.offsetY;
    frame.xPadding = 0;
    frame.yPadding = 0;
    frame.frameID = frameIdBase + result.frameId;
    frame.payloadType = PAYLOAD_TYPE_IMAGE;
    frame.pixelFormat = result.pixelFormat;
    frame.pixelFormatNamespace = PIXELFORMAT_NAMESPACE_PFNC_32BIT;
    frame.deliveredImageHeight = result.height;
}

} // namespace

Stream::Stream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hParentDevice, IStreamGrabber *grabber,
               std::shared_ptr<CameraDevicePort> remoteDevicePort)
    : CDefaultStream(std::move(streamInfo), hParentDevice), grabber_(grabber),
      log_(remoteDevicePort ? remoteDevicePort->Log() : GenTLProducer::DeviceLog(GenTLProducer::CoreLogger, {})),
      remoteDevicePort_(std::move(remoteDevicePort)), selfPipe_(platform::LevelPipe::create())
{
}

Stream::~Stream()
{
    if (state_ != kClosed)
        Close();
}

// ---- Life cycle -------------------------------------------------------------

int32_t Stream::Open()
{
    ModuleLock lock(*this);
    if (grabber_ == nullptr || remoteDevicePort_ == nullptr || !selfPipe_.isValid())
        return GC_ERR_ERROR;
    const int32_t status = CDefaultStream::Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    const V4lXResult code = grabber_->OpenDevice();
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to open the stream", code);
    grabber_->SetBufferAvailableCallback(this);
    Registers().DeclareUInt64Register(kStatisticBufferUnderrunCountRegister, CRegisterMap::kReadOnly, 0, this);
    return GC_ERR_SUCCESS;
}

int32_t Stream::Close()
{
    ModuleLock lock(*this);
    if (grabber_ != nullptr) {
        // The framework releases the buffers below: the grabber must be done
        // with every one of them first.
        FinishCapturing();
        RevokeAllBuffers();
        grabber_->CloseDevice();
        grabber_->SetBufferAvailableCallback(nullptr);
    }
    state_ = kClosed;
    return CDefaultStream::Close();
}

void Stream::CreatePortInfo()
{
    // The port's registers hold their values in little-endian order.
    const ProducerIdentity &identity = InstalledProducerIdentity();
    SetPortInfo(std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::kLittleEndian,
                                                   CDefaultPortInfo::Texts{kPortID, "TLDataStream", "StreamPort",
                                                                           identity.vendor, "XELO", identity.version,
                                                                           "Custom", identity.displayName}));
}

int Stream::OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    if (CDefaultStream::OnRegisterRead(registerAddress, registerData, registerSize) != 0 ||
        registerAddress != kStatisticBufferUnderrunCountRegister)
        return 1;
    SetRegisterDataUInt64(LowLevelGetUnderrunCount(), registerData, registerSize);
    return 1;
}

uint64_t Stream::LowLevelGetUnderrunCount()
{
    return underrunBase_ + grabber_->GetBufferUnderrunCount();
}

void Stream::OnBufferAvailable()
{
    if (!selfPipe_.isValid()) {
        errno = EINVAL;
        return;
    }
    // Writes a byte only when none is pending. It may run while the stream
    // clears the pipe: RetrieveFilledBuffers looks at the grabber once more
    // after each clear, so no result is left without its wake-up. The
    // grabber calls it together with publishing the result, so a result
    // already taken leaves no wake-up behind either.
    selfPipe_.signal();
}

// ---- Buffers ------------------------------------------------------------------

std::shared_ptr<CQueueableStreamBuffer> Stream::CreateBuffer(uint64_t index)
{
    return std::make_shared<StreamBuffer>(index, GetHandle());
}

int32_t Stream::LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer)
{
    StreamBuffer &streamBuffer = AsStreamBuffer(buffer);
    uint64_t grabberId = StreamBuffer::kNotRegistered;
    const V4lXResult code = grabber_->AnnounceBuffer(streamBuffer.GetBase(), streamBuffer.Size(), &grabberId);
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to register buffer", code);
    streamBuffer.SetGrabberId(grabberId);
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer)
{
    StreamBuffer &streamBuffer = AsStreamBuffer(buffer);
    const V4lXResult code = grabber_->RevokeBuffer(streamBuffer.GrabberId(), nullptr);
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to deregister buffer", code);
    streamBuffer.SetGrabberId(StreamBuffer::kNotRegistered);
    return GC_ERR_SUCCESS;
}

void Stream::RevokeAllBuffers()
{
    for (uint64_t index = 0; CQueueableStreamBuffer *buffer = BufferAt(index); ++index) {
        StreamBuffer &streamBuffer = AsStreamBuffer(buffer);
        if (!streamBuffer.IsRegistered())
            continue;
        const V4lXResult code = grabber_->RevokeBuffer(streamBuffer.GrabberId(), nullptr);
        if (code != V4lX::kSuccess)
            ReportGrabberFailure("Failed to deregister buffer", code);
        streamBuffer.SetGrabberId(StreamBuffer::kNotRegistered);
    }
}

int32_t Stream::LowLevelQueueBuffer(CQueueableStreamBuffer *buffer)
{
    LogQueueState("LowLevelQueueBuffer");
    if (state_ < kPrepared) {
        log_(LogLevel::Verbose, [](std::ostream &out) { out << "Implicit prepare grab"; });
        const int32_t status = LowLevelPrepareAcquisition();
        if (status != GC_ERR_SUCCESS)
            return status;
    }
    StreamBuffer &streamBuffer = AsStreamBuffer(buffer);
    if (streamBuffer.Size() < LowLevelGetPayloadSize()) {
        MarkUnfilled(streamBuffer, kBufferSmallerThanPayload);
        GetQueue(kOutputQueue).Push(&streamBuffer);
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    streamBuffer.ResetFrameInfo();
    const V4lXResult code = grabber_->QueueBuffer(streamBuffer.GrabberId(), 0);
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to queue buffer", code);
    GetQueue(kAcquiringQueue).Push(&streamBuffer);
    return GC_ERR_SUCCESS;
}

platform::LevelPipe *Stream::GetNewBufferWaitHandle()
{
    return selfPipe_.isValid() ? &selfPipe_ : nullptr;
}

uint64_t Stream::LowLevelGetPayloadSize()
{
    return grabber_->GetPayloadSize();
}

// ---- Acquisition --------------------------------------------------------------

int32_t Stream::LowLevelPrepareAcquisition()
{
    if (state_ >= kPrepared)
        return GC_ERR_SUCCESS;
    // A feature write on another thread changes several settings one after
    // another: the grabber prepares from settings no write is halfway
    // through.
    const V4lXResult code = remoteDevicePort_->BetweenPortAccesses([this] { return grabber_->prepareCapturing(); });
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to prepare capturing", code);
    state_ = kPrepared;
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelStartAcquisition()
{
    frameIdBase_ = 0;
    lastFrameId_ = 0;
    underrunBase_ = 0;
    return StartCapturing();
}

int32_t Stream::StartCapturing()
{
    if (state_ != kPrepared)
        return GC_ERR_ERROR;
    // The grabber prepares again when the image settings changed since its
    // preparation: from settings no feature write is halfway through.
    const V4lXResult code = remoteDevicePort_->BetweenPortAccesses([this] { return grabber_->startCapturing(); });
    if (code != V4lX::kSuccess)
        return ReportGrabberFailure("Failed to start capturing", code);
    state_ = kCapturing;
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelAbortAcquisition()
{
    // An acquisition that stopped by itself after its requested count has
    // nothing left to abort when the consumer stops it.
    if (state_ == kStopped)
        return GC_ERR_SUCCESS;
    if (state_ < kPrepared)
        return GC_ERR_ERROR;
    if (state_ == kCapturing) {
        state_ = kPrepared;
        FinishCapturing();
    }
    MoveBuffers(kAcquiringQueue, kInputQueue);
    selfPipe_.clear();
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelStopAcquisition()
{
    if (state_ >= kPrepared) {
        state_ = kStopped;
        FinishCapturing();
        MoveBuffers(kAcquiringQueue, kInputQueue);
    }
    return GetQueue(kAcquiringQueue).Empty() ? GC_ERR_SUCCESS : GC_ERR_ERROR;
}

void Stream::FinishCapturing()
{
    if (grabber_->isCapturePrepared()) {
        const V4lXResult code = grabber_->finishCapturing();
        // The capture has ended all the same: the stop goes on.
        if (code != V4lX::kSuccess)
            ReportGrabberFailure("Failed to finish capturing", code);
    }
    DiscardGrabResults();
}

void Stream::DiscardGrabResults()
{
    // What the grabber still reports (buffers filled since the last
    // collection, buffers returned unfilled) belongs to a run that is over.
    V4lX::CompletedBuffer result{};
    while (grabber_->RetrieveBuffer(&result, nullptr) == V4lX::kSuccess) {
        // A frame discarded here keeps its ID: the consumer sees the gap.
        NoteFrameId(result);
        log_(LogLevel::Debug,
             [&](std::ostream &out) { out << "Discarding the result of grabber buffer " << result.bufferId; });
    }
    selfPipe_.clear();
}

int32_t Stream::MoveBuffers(uint32_t mask, uint32_t target)
{
    // Nothing fills a buffer while it waits in the input queue: one that
    // leaves it for the output queue goes back unfilled, whatever it held
    // when it entered.
    if ((mask & kInputQueue) != 0 && target == kOutputQueue) {
        const BufferQueue &input = GetQueue(kInputQueue);
        for (uint64_t index = 0; CQueueableStreamBuffer *buffer = BufferAt(index); ++index) {
            if (input.Contains(buffer))
                MarkUnfilled(AsStreamBuffer(buffer), kTakenBackUnfilled);
        }
    }
    return CDefaultStream::MoveBuffers(mask, target);
}

int32_t Stream::LowLevelFlushAcquiring(uint32_t target)
{
    if (target == kAcquiringQueue)
        return GC_ERR_SUCCESS;
    BufferQueue &acquiring = GetQueue(kAcquiringQueue);
    if (acquiring.Empty())
        return GC_ERR_SUCCESS;
    const bool resume = TakeBuffersBackFromGrabber();
    BufferQueue &destination = GetQueue(target);
    while (!acquiring.Empty()) {
        StreamBuffer &buffer = AsStreamBuffer(acquiring.Head());
        MarkUnfilled(buffer, kTakenBackUnfilled);
        destination.Push(&buffer);
    }
    return resume ? ResumeCapturing() : GC_ERR_SUCCESS;
}

bool Stream::TakeBuffersBackFromGrabber()
{
    // A grabber that is no longer prepared has given every buffer back.
    if (!grabber_->isCapturePrepared())
        return false;
    const bool wasCapturing = state_ == kCapturing;
    state_ = kStopped;
    FinishCapturing();
    return wasCapturing;
}

int32_t Stream::ResumeCapturing()
{
    frameIdBase_ = lastFrameId_;
    underrunBase_ += grabber_->GetBufferUnderrunCount();
    const int32_t status = LowLevelPrepareAcquisition();
    return status != GC_ERR_SUCCESS ? status : StartCapturing();
}

void Stream::NoteFrameId(const V4lX::CompletedBuffer &result)
{
    if (result.frameId != V4lX::CompletedBuffer::kNoFrameId)
        lastFrameId_ = std::max(lastFrameId_, frameIdBase_ + result.frameId);
}

int32_t Stream::LowLevelUpdateQueues()
{
    LogQueueState("Queues before LowLevelUpdateQueues");
    int32_t status = GC_ERR_SUCCESS;
    if (state_ == kCapturing)
        status = RetrieveFilledBuffers(kOutputQueue);
    if (status == GC_ERR_SUCCESS && state_ >= kPrepared)
        status = QueueInputBuffers();
    LogQueueState("Queues after LowLevelUpdateQueues");
    return status;
}

int32_t Stream::QueueInputBuffers()
{
    BufferQueue &input = GetQueue(kInputQueue);
    const uint64_t count = input.Count();
    for (uint64_t number = 1; !input.Empty(); ++number) {
        log_(LogLevel::Verbose, [&](std::ostream &out) { out << "Queueing " << number << " / " << count; });
        const int32_t status = LowLevelQueueBuffer(input.Head());
        // A buffer too small for the payload went to the output queue, marked.
        if (status != GC_ERR_SUCCESS && status != GC_ERR_BUFFER_TOO_SMALL)
            return status;
    }
    return GC_ERR_SUCCESS;
}

int32_t Stream::RetrieveFilledBuffers(uint32_t target)
{
    if (target == kAcquiringQueue || GetQueue(kAcquiringQueue).Empty())
        return GC_ERR_SUCCESS;
    BufferQueue &destination = GetQueue(target);
    for (;;) {
        const V4lXResult code = TakeGrabResults(destination);
        if (code != V4lX::kNoCompletedBuffer)
            return ReportGrabberFailure("retrieve buffer failed", code);
        // The pending byte may stand for a result that came after the
        // grabber's last answer: lower the level, then look once more.
        if (!selfPipe_.isSignalled())
            return GC_ERR_SUCCESS;
        selfPipe_.clear();
    }
}

V4lXResult Stream::TakeGrabResults(BufferQueue &target)
{
    V4lX::CompletedBuffer result{};
    V4lXResult code;
    while ((code = grabber_->RetrieveBuffer(&result, nullptr)) == V4lX::kSuccess) {
        StreamBuffer *buffer = FindAcquiringBuffer(result.bufferId);
        if (buffer == nullptr) {
            log_(LogLevel::Debug, [&](std::ostream &out) {
                out << "Discarding the result of grabber buffer " << result.bufferId << ", which is not being filled";
            });
            continue;
        }
        ApplyGrabResult(*buffer, result, frameIdBase_);
        NoteFrameId(result);
        target.Push(buffer);
    }
    return code;
}

StreamBuffer *Stream::FindAcquiringBuffer(uint64_t grabberId)
{
    if (grabberId == StreamBuffer::kNotRegistered)
        return nullptr;
    const BufferQueue &acquiring = GetQueue(kAcquiringQueue);
    for (uint64_t index = 0; CQueueableStreamBuffer *buffer = BufferAt(index); ++index) {
        StreamBuffer &streamBuffer = AsStreamBuffer(buffer);
        if (streamBuffer.GrabberId() == grabberId && acquiring.Contains(&streamBuffer))
            return &streamBuffer;
    }
    return nullptr;
}

// ---- Reports ------------------------------------------------------------------

void Stream::LogQueueState(const char *label)
{
    log_(LogLevel::Debug, [&](std::ostream &out) { out << label; });
    log_(LogLevel::Debug, [&](std::ostream &out) {
        out << "unqueued queue: " << GetQueue(kAnnouncedQueue).Count()
            << " input queue: " << GetQueue(kInputQueue).Count()
            << " to-fill queue: " << GetQueue(kAcquiringQueue).Count()
            << " ouput queue: " << GetQueue(kOutputQueue).Count();
    });
}

int32_t Stream::ReportGrabberFailure(const char *what, V4lXResult code)
{
    std::ostringstream message;
    message << what << " (V4lXApi call failed with error code 0x" << std::hex << static_cast<uint32_t>(code) << ")";
    const std::string text = message.str();
    log_(LogLevel::Error, [&](std::ostream &out) { out << text; });
    SetLastError(MapV4lXError(code), text.c_str());
    return GC_ERR_CUSTOM_SEE_LAST_ERROR;
}
