#include "fake_stream.h"

#include <chrono>
#include <cstring>

#include "gentl/framework/info_reply.h"
#include "gentl/framework/port_info.h"

int32_t FakeStreamInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case STREAM_INFO_ID:
        return ReplyString("STREAM_INFO_ID", id_, piType, pBuffer, piSize);
    case STREAM_INFO_TLTYPE:
        return ReplyString("STREAM_INFO_TLTYPE", "Custom", piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t FakeStreamInfo::GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    if (iInfoCmd != MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return GC_ERR_NOT_IMPLEMENTED;
    return ReplyInt32("StreamType", 5, piType, pBuffer, piSize);
}

uint64_t ReadNumber(int32_t status, const void *value, size_t size)
{
    if (status != GC_ERR_SUCCESS)
        return ~0ull;
    uint64_t number = 0;
    std::memcpy(&number, value, size < sizeof number ? size : sizeof number);
    return number;
}

FakeStream::FakeStream(std::string id, void *hDevice)
    : CDefaultStream(std::make_shared<FakeStreamInfo>(std::move(id)), hDevice), wakePipe_(platform::LevelPipe::create())
{
}

FakeStream::~FakeStream()
{
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        quit_ = true;
    }
    engineWake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FakeStream::CreatePortInfo()
{
    SetPortInfo(std::make_shared<CDefaultPortInfo>(
        CDefaultPortInfo::kLittleEndian,
        CDefaultPortInfo::Texts{"Veltra XELO GenTL Stream Port", "TLDataStream", "Stream Port", "Veltra",
                                "kwM3800-25xne", "2.1.0", "Custom", "Stream Port"}));
}

void FakeStream::GrabLoop()
{
    std::unique_lock<std::mutex> lock(engineMutex_);
    for (;;) {
        engineWake_.wait(lock, [this] { return quit_ || (running_ && frameBudget_ > 0 && !pending_.empty()); });
        if (quit_)
            return;
        CDefaultStreamBuffer *buffer = pending_.front();
        pending_.pop_front();
        if (frameBudget_ != kUnlimitedFrames)
            --frameBudget_;
        Fill(*buffer);
        filled_.push_back(buffer);
        wakePipe_.signal();
        filledChanged_.notify_all();
    }
}

void FakeStream::Fill(CDefaultStreamBuffer &buffer)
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

void FakeStream::AllowFrames(uint64_t frames)
{
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        frameBudget_ = frames;
    }
    engineWake_.notify_all();
}

bool FakeStream::WaitForFilled(uint64_t count)
{
    std::unique_lock<std::mutex> lock(engineMutex_);
    return filledChanged_.wait_for(lock, std::chrono::seconds(20), [&] { return frameCounter_ >= count; });
}

FakeStream::HookCalls FakeStream::Calls()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return calls_;
}

uint64_t FakeStream::FilledCount()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return frameCounter_;
}

size_t FakeStream::RegisteredCount()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return registered_.size();
}

bool FakeStream::EngineRunning()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    return running_;
}

std::shared_ptr<CQueueableStreamBuffer> FakeStream::CreateBuffer(uint64_t index)
{
    return std::make_shared<CDefaultStreamBuffer>(index, GetHandle());
}

int32_t FakeStream::LowLevelPrepareAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.prepare;
    return faults.prepare;
}

int32_t FakeStream::LowLevelStartAcquisition()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { GrabLoop(); });
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        ++calls_.start;
        if (faults.start != GC_ERR_SUCCESS) {
            // A half start: the engine runs before the failure shows.
            running_ = true;
            return faults.start;
        }
        running_ = true;
    }
    engineWake_.notify_all();
    return GC_ERR_SUCCESS;
}

int32_t FakeStream::LowLevelStopAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.stop;
    running_ = false;
    return faults.stop;
}

int32_t FakeStream::LowLevelAbortAcquisition()
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    ++calls_.abort;
    return GC_ERR_SUCCESS;
}

int32_t FakeStream::LowLevelFlushAcquiring(uint32_t target)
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

int32_t FakeStream::LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    registered_.insert(buffer);
    return GC_ERR_SUCCESS;
}

int32_t FakeStream::LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(engineMutex_);
    if (faults.deregister != GC_ERR_SUCCESS)
        return faults.deregister;
    registered_.erase(buffer);
    return GC_ERR_SUCCESS;
}

int32_t FakeStream::LowLevelQueueBuffer(CQueueableStreamBuffer *buffer)
{
    buffer->ResetFrameInfo();
    GetQueue(kInputQueue).Push(buffer);
    return LowLevelUpdateQueues();
}

platform::LevelPipe *FakeStream::GetNewBufferWaitHandle()
{
    return &wakePipe_;
}

int32_t FakeStream::LowLevelUpdateQueues()
{
    BufferQueue &input = GetQueue(kInputQueue);
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        for (CDefaultStreamBuffer *buffer : filled_)
            GetQueue(kOutputQueue).Push(buffer);
        filled_.clear();
        wakePipe_.clear();
        while (!input.Empty()) {
            auto *buffer = static_cast<CDefaultStreamBuffer *>(input.Head());
            GetQueue(kAcquiringQueue).Push(buffer);
            pending_.push_back(buffer);
        }
    }
    engineWake_.notify_all();
    return GC_ERR_SUCCESS;
}
