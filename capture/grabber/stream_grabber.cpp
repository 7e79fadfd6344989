#include "capture/grabber/stream_grabber.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "logging/device_log.h"
#include "capture/v4l2/error.h"
#include "platform/os.h"

namespace V4lX {

using GenTLProducer::LogLevel;

StreamGrabber::StreamGrabber(std::string devicePath, VideoDeviceFactory factory)
    : factory_(std::move(factory)), devicePath_(std::move(devicePath)), log_(GenTLProducer::V4LXLogger, devicePath_)
{
}

StreamGrabber::~StreamGrabber()
{
    CloseDevice();
    StopGrabThread();
}

void StreamGrabber::SetImageProcessing(std::shared_ptr<IImageProcessing> imageProcessing)
{
    ControlLock control(controlMutex_);
    imageProcessing_ = std::move(imageProcessing);
}

template <typename Change>
void StreamGrabber::ChangeSettings(Change &&change)
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    change(settings_);
}

StreamGrabber::CaptureFormat StreamGrabber::SettingsSnapshot()
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_;
}

void StreamGrabber::SetWidth(uint32_t width)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) { out << "SetWidth: width=" << width; });
    ChangeSettings([&](CaptureFormat &settings) { settings.width = width; });
}

void StreamGrabber::SetHeight(uint32_t height)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) { out << "SetHeight: height=" << height; });
    ChangeSettings([&](CaptureFormat &settings) { settings.height = height; });
}

void StreamGrabber::SetOffsetX(uint32_t offsetX)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) { out << "SetOffsetX: offsetX=" << offsetX; });
    ChangeSettings([&](CaptureFormat &settings) { settings.offsetX = offsetX; });
}

void StreamGrabber::SetOffsetY(uint32_t offsetY)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) { out << "SetOffsetY: offsetY=" << offsetY; });
    ChangeSettings([&](CaptureFormat &settings) { settings.offsetY = offsetY; });
}

void StreamGrabber::SetPixelFormat(uint32_t pfncCode)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) {
        out << "SetPixelFormat: pixelFormatPfncValue=0x" << std::hex << pfncCode << std::dec;
    });
    ChangeSettings([&](CaptureFormat &settings) { settings.pixelFormat = pfncCode; });
}

void StreamGrabber::SetPayloadSize(uint64_t payloadSize)
{
    log_(LogLevel::Verbose, [&](std::ostream &out) { out << "SetPayloadSize: payloadSize=" << payloadSize; });
    ChangeSettings([&](CaptureFormat &settings) { settings.payloadSize = payloadSize; });
}

uint64_t StreamGrabber::GetPayloadSize()
{
    return SettingsSnapshot().payloadSize;
}

void StreamGrabber::SetScalingEnable(bool enable)
{
    log_(LogLevel::Verbose,
         [&](std::ostream &out) { out << "SetScalingEnable: scalingEnable=" << (enable ? "true" : "false"); });
}

V4lXResult StreamGrabber::SetBufferAvailableCallback(IBufferAvailable *callback)
{
    bufferAvailable_.store(callback, std::memory_order_release);
    return kSuccess;
}

V4lXResult StreamGrabber::OpenDevice()
{
    ControlLock control(controlMutex_);
    GrabberLock lock(grabberMutex_);
    // Replacing the device under a running capture would pull it from under
    // the grab thread.
    if (isCapturePrepared())
        return kWrongState;
    nextBufferId_ = 1;

    struct stat status {};
    if (platform::os().stat(devicePath_, status) != 0) {
        int error = errno;
        log_.WithNodeInText(LogLevel::Error, [&](std::ostream &out) {
            out << "There is no " << devicePath_ << " device. (" << error << " " << std::strerror(error) << ")";
        });
        return kFailure;
    }
    if (!S_ISCHR(status.st_mode)) {
        log_.WithNodeInText(LogLevel::Error, [&](std::ostream &out) {
            out << "Device " << devicePath_ << " is not a valid character device";
        });
        return kFailure;
    }
    try {
        std::unique_ptr<V4L2::IVideoDevice> device = factory_(devicePath_);
        ReleaseCaptureBuffers();
        device_ = std::move(device);
    } catch (const V4L2::Error &error) {
        log_.WithNodeInText(LogLevel::Error, [&](std::ostream &out) {
            out << "Could not open " << devicePath_ << ": " << error.what();
        });
        return kFailure;
    }
    return kSuccess;
}

void StreamGrabber::CloseDevice()
{
    ControlLock control(controlMutex_);
    if (!device_)
        return;
    if (isCapturePrepared())
        FinishCapture();
    GrabberLock lock(grabberMutex_);
    ReleaseCaptureBuffers();
    device_.reset();
}

uint64_t StreamGrabber::NextFreeBufferId()
{
    // Identifiers still in the registry are skipped, so that an identifier
    // never names two buffers (the counter restarts at every OpenDevice and
    // wraps at 32 bits).
    for (;;) {
        uint64_t id = nextBufferId_++;
        if (id != 0 && buffers_.count(id) == 0)
            return id;
    }
}

V4lXResult StreamGrabber::AnnounceBuffer(void *data, uint64_t size, uint64_t *bufferId)
{
    GrabberLock lock(grabberMutex_);
    if (bufferId == nullptr)
        return kUnknownBuffer;
    uint64_t id = NextFreeBufferId();
    buffers_[id] = std::make_shared<UserBuffer>(UserBuffer{data, size, 0, id, false, false, 0});
    *bufferId = id;
    return kSuccess;
}

V4lXResult StreamGrabber::RevokeBuffer(uint64_t bufferId, void **data)
{
    GrabberLock lock(grabberMutex_);
    auto found = buffers_.find(bufferId);
    if (found == buffers_.end())
        return kUnknownBuffer;
    // A buffer that waits for a frame or is being written stays registered:
    // its memory must outlive the grabber's use of it.
    if (!found->second->isIdle())
        return kWrongState;
    if (data != nullptr)
        *data = found->second->data;
    buffers_.erase(found);
    return kSuccess;
}

V4lXResult StreamGrabber::QueueBuffer(uint64_t bufferId, uintptr_t userContext)
{
    GrabberLock lock(grabberMutex_);
    auto found = buffers_.find(bufferId);
    if (found == buffers_.end())
        return kUnknownBuffer;
    UserBuffer &buffer = *found->second;
    if (!buffer.isIdle())
        return kWrongState;
    uint64_t payloadSize = GetPayloadSize();
    if (buffer.size < payloadSize) {
        log_(LogLevel::Error, [&](std::ostream &out) {
            out << "Buffer " << bufferId << " of " << buffer.size << " bytes is smaller than the payload size "
                << payloadSize;
        });
        return kFailure;
    }
    buffer.userContext = userContext;
    buffer.sizeFilled = 0;
    buffer.queued = true;
    inputQueue_.push_back(found->second);
    return kSuccess;
}

V4lXResult StreamGrabber::RetrieveBuffer(CompletedBuffer *completed, uint64_t *remaining)
{
    if (completed == nullptr)
        return kUnknownBuffer;
    GrabberLock lock(grabberMutex_);
    if (outputQueue_.empty())
        return kNoCompletedBuffer;
    *completed = outputQueue_.front();
    outputQueue_.pop_front();
    if (remaining != nullptr)
        *remaining = outputQueue_.size();
    return kSuccess;
}

V4lXResult StreamGrabber::prepareCapturing()
{
    ControlLock control(controlMutex_);
    GrabberLock lock(grabberMutex_);
    if (isCapturePrepared())
        return kWrongState;
    if (!device_) {
        log_.WithNodeInText(LogLevel::Error, [&](std::ostream &out) {
            out << "Cannot prepare capturing: " << devicePath_ << " is not open";
        });
        return kWrongState;
    }
    outputQueue_.clear();
    // A failed preparation leaves nothing behind, so that it can be retried.
    const V4lXResult result = PrepareFromSettings();
    if (result != kSuccess)
        return result;
    prepared_.store(true, std::memory_order_release);
    return kSuccess;
}

V4lXResult StreamGrabber::PrepareFromSettings()
{
    V4lXResult result;
    try {
        result = PrepareLowLevelCaptureEngine();
    } catch (const std::exception &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << "Failed to prepare capturing: " << error.what(); });
        result = kFailure;
    }
    if (result != kSuccess)
        ReleaseCaptureBuffers();
    return result;
}

// A buffer queued before the consumer set the image up prepares the capture
// at once; the settings written since then hold for this start. The buffers
// waiting stay queued in their order, and one now smaller than the payload
// is returned unfilled in its turn. A failed preparation leaves the grabber
// prepared without capture buffers: finishing gives the waiting buffers back.
V4lXResult StreamGrabber::PrepareAgainWhenSettingsChanged()
{
    GrabberLock lock(grabberMutex_);
    const CaptureFormat settings = SettingsSnapshot();
    if (settings == preparedFormat_)
        return kSuccess;
    log_(LogLevel::Info, [&](std::ostream &out) {
        out << "The image format changed since the capture was prepared: preparing again for " << settings.width << "x"
            << settings.height << ", pixel format 0x" << std::hex << settings.pixelFormat;
    });
    ReleaseCaptureBuffers();
    return PrepareFromSettings();
}

V4lXResult StreamGrabber::startCapturing()
{
    ControlLock control(controlMutex_);
    if (!isCapturePrepared() || grabThread_.joinable())
        return kWrongState;
    if (!wakePipe_.isValid()) {
        log_(LogLevel::Error, [](std::ostream &out) { out << "Failed to start grab loop thread: no wake pipe"; });
        return kFailure;
    }
    V4lXResult result = PrepareAgainWhenSettingsChanged();
    if (result != kSuccess)
        return result;
    // The grab thread starts once the queue streams: before, poll reports an
    // error on the node and every dequeue fails.
    result = QueueCaptureBuffers();
    if (result == kSuccess)
        result = StartStreaming();
    if (result == kSuccess)
        result = StartGrabThread();
    if (result != kSuccess)
        ReturnBuffersFromDriver();
    return result;
}

V4lXResult StreamGrabber::StartStreaming()
{
    log_(LogLevel::Verbose, [](std::ostream &out) { out << "startCapturing: VIDIOC_STREAMON"; });
    try {
        device_->StreamOn();
    } catch (const V4L2::Error &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << error.what(); });
        return kFailure;
    }
    return kSuccess;
}

V4lXResult StreamGrabber::QueueCaptureBuffers()
{
    try {
        for (auto &buffer : captureBuffers_)
            device_->QueueBuffer(*buffer);
    } catch (const V4L2::Error &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << error.what(); });
        return kFailure;
    }
    return kSuccess;
}

V4lXResult StreamGrabber::StartGrabThread()
{
    try {
        captureLoop_ = createCaptureLoop();
        wakePipe_.clear(); // the byte the previous finish left behind
        // The new loop counts from 0; the count reads so from now on, not
        // only once the new thread first waits.
        underrunCount_.store(0, std::memory_order_release);
        grabThread_ = std::thread([this, loop = captureLoop_.get()] { RunGrabThread(*loop); });
    } catch (const std::exception &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << "Failed to start grab loop thread: " << error.what(); });
        return kFailure;
    } catch (...) {
        log_(LogLevel::Error, [](std::ostream &out) { out << "Failed to start grab loop thread"; });
        return kFailure;
    }
    return kSuccess;
}

void StreamGrabber::StopGrabThread()
{
    if (!grabThread_.joinable())
        return;
    wakePipe_.signal();
    grabThread_.join();
}

// Switching streaming off makes the driver give back every queued buffer, so
// that the next start can queue them again.
void StreamGrabber::ReturnBuffersFromDriver()
{
    try {
        device_->StreamOff();
    } catch (const V4L2::Error &error) {
        log_(LogLevel::Verbose, [&](std::ostream &out) { out << error.what(); });
    }
}

V4lXResult StreamGrabber::finishCapturing()
{
    ControlLock control(controlMutex_);
    if (!isCapturePrepared())
        return kWrongState;
    return FinishCapture();
}

V4lXResult StreamGrabber::FinishCapture()
{
    prepared_.store(false, std::memory_order_release);
    V4lXResult result = kSuccess;
    {
        GrabberLock lock(grabberMutex_);
        log_(LogLevel::Verbose, [](std::ostream &out) { out << "finishCapturing: VIDIOC_STREAMOFF"; });
        try {
            device_->StreamOff();
        } catch (const V4L2::Error &error) {
            log_(LogLevel::Error, [&](std::ostream &out) { out << error.what(); });
            result = kFailure;
        }
    }
    StopGrabThread();
    GrabberLock lock(grabberMutex_);
    CancelWaitingBuffers();
    ReleaseCaptureBuffers();
    return result;
}

void StreamGrabber::CancelWaitingBuffers()
{
    while (!inputQueue_.empty()) {
        std::shared_ptr<UserBuffer> buffer = std::move(inputQueue_.front());
        inputQueue_.pop_front();
        buffer->queued = false;
        outputQueue_.push_back(MakeRecord(*buffer, CompletedBuffer::kNoFrameId, 0, 0, kCancelled));
        NotifyBufferAvailable();
    }
}

CompletedBuffer StreamGrabber::MakeRecord(const UserBuffer &userBuffer, uint64_t frameId, uint64_t timestamp,
                                          uint64_t filledSize, V4lXResult status) const
{
    CompletedBuffer record{};
    record.frameId = frameId;
    record.timestamp = timestamp;
    // The buffer holds an image of the prepared format, whatever the
    // settings have become since.
    record.pixelFormat = preparedFormat_.pixelFormat;
    record.width = preparedFormat_.width;
    record.height = preparedFormat_.height;
    record.offsetX = preparedFormat_.offsetX;
    record.offsetY = preparedFormat_.offsetY;
    record.size = filledSize;
    record.bufferId = userBuffer.id;
    record.data = userBuffer.data;
    record.userContext = userBuffer.userContext;
    record.status = status;
    return record;
}

void StreamGrabber::NotifyBufferAvailable()
{
    if (IBufferAvailable *callback = bufferAvailable_.load(std::memory_order_acquire))
        callback->OnBufferAvailable();
}

} // namespace V4lX
