// The grabber's steps of the capture loop, run on the grab thread.

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logging/device_log.h"
#include "capture/grabber/stream_grabber.h"
#include "capture/v4l2/error.h"
#include "platform/system_calls.h"

namespace V4lX {

using GenTLProducer::LogLevel;

std::unique_ptr<ICaptureLoop> StreamGrabber::createCaptureLoop()
{
    CaptureLoop::Callbacks callbacks;
    callbacks.waitForFrame = [this](uint64_t lostFrames, std::chrono::milliseconds pause) {
        return PublishUnderrunCountAndWait(lostFrames, pause);
    };
    callbacks.dequeueBuffer = [this] { return DequeueCaptureBuffer(); };
    callbacks.requeueBuffer = [this](V4L2::VideoBuffer &buffer) { device_->QueueBuffer(buffer); };
    callbacks.processFrame = [this](V4L2::VideoBuffer &buffer, const std::shared_ptr<UserBuffer> &userBuffer) {
        return ProcessFrame(buffer, userBuffer);
    };
    callbacks.takeUserBuffer = [this] { return TakeUserBuffer(); };
    callbacks.deliverBuffer = [this](const std::shared_ptr<UserBuffer> &userBuffer, const GrabbedFrame &frame) {
        DeliverBuffer(userBuffer, frame);
    };
    return std::make_unique<CaptureLoop>(std::move(callbacks), log_);
}

void StreamGrabber::RunGrabThread(ICaptureLoop &loop) noexcept
{
    lastDequeueError_ = 0;
    try {
        loop.Run();
        return;
    } catch (const std::exception &error) {
        try {
            log_(LogLevel::Error, [&](std::ostream &out) { out << "Grab loop ended: " << error.what(); });
        } catch (...) {
        }
    } catch (...) {
        try {
            log_(LogLevel::Error, [](std::ostream &out) { out << "Grab loop ended by an unknown exception"; });
        } catch (...) {
        }
    }
}

// Publishes the lost-frame count as the underrun count, then waits with
// poll(), which has no limit on descriptor numbers. A pause first waits that
// long for a stop request alone. A pending stop request wins over a ready
// frame.
int32_t StreamGrabber::PublishUnderrunCountAndWait(uint64_t lostFrames, std::chrono::milliseconds pause)
{
    underrunCount_.store(lostFrames, std::memory_order_release);

    pollfd waiting[2] = {{wakePipe_.readFd(), POLLIN, 0}, {device_->GetFd(), POLLIN, 0}};
    int ready = 0;
    if (pause.count() > 0)
        ready = platform::pollRetrying(waiting, 1, pause);
    if (ready == 0)
        ready = platform::pollRetrying(waiting, 2, platform::kWaitWithoutLimit);
    if (ready == -1) {
        int error = errno;
        log_(LogLevel::Error,
             [&](std::ostream &out) { out << "poll failed (" << error << ", " << std::strerror(error) << ")"; });
    }

    if (wakePipe_.isSignalled())
        return CaptureLoop::kStop;
    if (ready == -1)
        return CaptureLoop::kWaitFailed;
    // An error or hang-up on the device is passed on as ready: the dequeue
    // reports what went wrong.
    if ((waiting[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0)
        return CaptureLoop::kFrameReady;
    return CaptureLoop::kNothing;
}

V4L2::VideoBuffer *StreamGrabber::DequeueCaptureBuffer()
{
    try {
        V4L2::VideoBuffer *buffer = device_->DequeueBuffer();
        if (buffer != nullptr)
            lastDequeueError_ = 0;
        return buffer;
    } catch (const V4L2::Error &error) {
        int code = error.code().value();
        // Every dequeue after streaming was switched off fails with EINVAL.
        LogLevel level = code == EINVAL ? LogLevel::Verbose : LogLevel::Error;
        if (code == lastDequeueError_)
            level = LogLevel::Debug;
        lastDequeueError_ = code;
        log_(level, [&](std::ostream &out) { out << error.what(); });
        return nullptr;
    }
}

std::shared_ptr<UserBuffer> StreamGrabber::TakeUserBuffer()
{
    GrabberLock lock(grabberMutex_);
    if (inputQueue_.empty())
        return nullptr;
    std::shared_ptr<UserBuffer> buffer = std::move(inputQueue_.front());
    inputQueue_.pop_front();
    buffer->queued = false;
    buffer->filling = true;
    return buffer;
}

bool StreamGrabber::ProcessFrame(V4L2::VideoBuffer &buffer, const std::shared_ptr<UserBuffer> &userBuffer)
{
    const V4L2::VideoBuffer::Plane &plane = buffer.GetPlanes().front();
    if (plane.bytesUsed != plane.length) {
        log_(LogLevel::Warning, [&](std::ostream &out) {
            out << "Got unexpected buffer size " << plane.bytesUsed << ". Expected: " << plane.length << " bytes";
        });
    }
    // The processing step writes up to the prepared payload size; a buffer
    // too small for that is returned unwritten.
    const uint64_t payloadSize = preparedFormat_.payloadSize;
    if (userBuffer->size < payloadSize) {
        log_(LogLevel::Warning, [&](std::ostream &out) {
            out << "Buffer " << userBuffer->id << " of " << userBuffer->size
                << " bytes is too small for the payload of " << payloadSize << " bytes; not filled";
        });
        return false;
    }
    uint64_t length = std::min(plane.bytesUsed, plane.length);
    if (!imageProcessing_->Process(plane.address, userBuffer->data, length))
        return false;
    // What the step wrote, never more than the payload: a frame of padded
    // lines is longer than the image it yields, and a short one yields only
    // its whole lines.
    userBuffer->sizeFilled = std::min(imageProcessing_->WrittenSize(), payloadSize);
    return true;
}

void StreamGrabber::DeliverBuffer(const std::shared_ptr<UserBuffer> &userBuffer, const GrabbedFrame &frame)
{
    uint64_t frameId = frame.status == kSuccess ? frame.frameNumber : CompletedBuffer::kNoFrameId;
    CompletedBuffer record = MakeRecord(*userBuffer, frameId, frame.timestamp, userBuffer->sizeFilled, frame.status);
    // The notification goes out with the record, under the lock that taking
    // a record holds: whoever takes it also finds its wake-up to clear, so a
    // wake-up never outlives the results it stands for.
    GrabberLock lock(grabberMutex_);
    userBuffer->filling = false;
    outputQueue_.push_back(record);
    NotifyBufferAvailable();
}

} // namespace V4lX
