#include "recording_stream.h"

#include <cstring>

#include "gentl/framework/info_reply.h"
#include "gentl/framework/port_info.h"

namespace {

// The record of the stream "Stream0".
class StreamRecord : public IEnumerationInfo {
public:
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        switch (iInfoCmd) {
        case STREAM_INFO_ID:
            return ReplyString("STREAM_INFO_ID", GetID(), piType, pBuffer, piSize);
        case STREAM_INFO_TLTYPE:
            return ReplyString("STREAM_INFO_TLTYPE", "Custom", piType, pBuffer, piSize);
        default:
            return ReplyNotImplemented(piType, piSize);
        }
    }
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        if (iInfoCmd != MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
            return GC_ERR_NOT_IMPLEMENTED;
        return ReplyInt32("StreamType", 5, piType, pBuffer, piSize);
    }
    const char *GetID() override { return "Stream0"; }
    std::shared_ptr<IEnumerationInfo> Clone() const override { return std::make_shared<StreamRecord>(); }
};

} // namespace

uint64_t ReadNumber(int32_t status, const void *value, size_t size)
{
    if (status != GC_ERR_SUCCESS)
        return ~0ull;
    uint64_t number = 0;
    std::memcpy(&number, value, size < sizeof number ? size : sizeof number);
    return number;
}

RecordingStream::RecordingStream()
    : CDefaultStream(std::make_shared<StreamRecord>(), nullptr), wakePipe_(platform::LevelPipe::create())
{
}

void RecordingStream::CreatePortInfo()
{
    SetPortInfo(std::make_shared<CDefaultPortInfo>(
        CDefaultPortInfo::kLittleEndian,
        CDefaultPortInfo::Texts{"Veltra XELO GenTL Stream Port", "TLDataStream", "Stream Port", "Veltra",
                                "kwM3800-25xne", "2.1.0", "Custom", "Stream Port"}));
}

uint64_t RecordingStream::Fill(uint64_t count)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    uint64_t filled = 0;
    for (; filled < count && running_ && !pending_.empty(); ++filled) {
        CDefaultStreamBuffer *buffer = pending_.front();
        pending_.pop_front();
        FillOne(*buffer);
        filled_.push_back(buffer);
        wakePipe_.signal();
    }
    return filled;
}

void RecordingStream::FillOne(CDefaultStreamBuffer &buffer)
{
    const uint64_t frame = ++frameCounter_;
    const size_t bytes = buffer.Size() < kPayloadSize ? buffer.Size() : kPayloadSize;
    std::memset(buffer.GetBase(), static_cast<int>(frame & 0xFF), bytes);
    CDefaultStreamBuffer::FrameInfo &info = buffer.Frame();
    info.newData = true;
    info.frameID = frame;
    info.timestamp = frame * 1000;
    info.sizeFilled = bytes;
    info.dataSize = bytes;
    info.width = 16;
    info.height = bytes / 16;
    info.payloadType = PAYLOAD_TYPE_IMAGE;
    info.pixelFormat = 0x01080001;
    info.pixelFormatNamespace = PIXELFORMAT_NAMESPACE_PFNC_32BIT;
    info.deliveredImageHeight = bytes / 16;
}

RecordingStream::HookCalls RecordingStream::Calls()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return calls_;
}

uint64_t RecordingStream::FilledCount()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return frameCounter_;
}

size_t RecordingStream::RegisteredCount()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return registered_.size();
}

bool RecordingStream::EngineRunning()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return running_;
}

std::shared_ptr<CQueueableStreamBuffer> RecordingStream::CreateBuffer(uint64_t index)
{
    return std::make_shared<CDefaultStreamBuffer>(index, GetHandle());
}

int32_t RecordingStream::LowLevelPrepareAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.prepare;
    return faults.prepare;
}

int32_t RecordingStream::LowLevelStartAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.start;
    // A failed start is a half start: the engine runs before the failure
    // shows.
    running_ = true;
    return faults.start;
}

int32_t RecordingStream::LowLevelStopAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.stop;
    running_ = false;
    return faults.stop;
}

int32_t RecordingStream::LowLevelAbortAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.abort;
    return GC_ERR_SUCCESS;
}

int32_t RecordingStream::LowLevelFlushAcquiring(uint32_t target)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.flushAcquiring;
    pending_.clear();
    filled_.clear();
    wakePipe_.clear();
    BufferQueue &source = GetQueue(kAcquiringQueue);
    BufferQueue &destination = GetQueue(target);
    while (!source.Empty())
        destination.Push(source.Head());
    return GC_ERR_SUCCESS;
}

int32_t RecordingStream::LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    registered_.insert(buffer);
    return GC_ERR_SUCCESS;
}

int32_t RecordingStream::LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    if (faults.deregister != GC_ERR_SUCCESS)
        return faults.deregister;
    registered_.erase(buffer);
    return GC_ERR_SUCCESS;
}

int32_t RecordingStream::LowLevelQueueBuffer(CQueueableStreamBuffer *buffer)
{
    buffer->ResetFrameInfo();
    GetQueue(kInputQueue).Push(buffer);
    return LowLevelUpdateQueues();
}

platform::LevelPipe *RecordingStream::GetNewBufferWaitHandle()
{
    return &wakePipe_;
}

int32_t RecordingStream::LowLevelUpdateQueues()
{
    BufferQueue &input = GetQueue(kInputQueue);
    std::lock_guard<std::mutex> lock(engineMutex_);
    for (CDefaultStreamBuffer *buffer : filled_)
        GetQueue(kOutputQueue).Push(buffer);
    filled_.clear();
    wakePipe_.clear();
    while (!input.Empty()) {
        // Every buffer of this stream comes from CreateBuffer.
        auto *buffer = static_cast<CDefaultStreamBuffer *>(input.Head());
        GetQueue(kAcquiringQueue).Push(buffer);
        pending_.push_back(buffer);
    }
    return GC_ERR_SUCCESS;
}
