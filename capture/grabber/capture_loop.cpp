#include "capture/grabber/capture_loop.h"

#include <algorithm>
#include <exception>

#include "logging/device_log.h"

namespace V4lX {

using GenTLProducer::LogLevel;

CaptureLoop::CaptureLoop(Callbacks callbacks, GenTLProducer::DeviceLog log)
    : callbacks_(std::move(callbacks)), log_(std::move(log))
{
}

void CaptureLoop::Run()
{
    for (;;) {
        int32_t result = callbacks_.waitForFrame(lostFrames_, PauseBeforeWait());
        if (result == kStop)
            return;
        if (result == kFrameReady && CaptureStep())
            fruitlessPasses_ = 0;
        else if (result == kFrameReady || result == kWaitFailed)
            ++fruitlessPasses_;
    }
}

std::chrono::milliseconds CaptureLoop::PauseBeforeWait() const
{
    // One empty wake-up is normal; from the second in a row on, the device
    // is failing and is given growing pauses instead of a busy loop.
    if (fruitlessPasses_ < 2)
        return std::chrono::milliseconds(0);
    uint32_t doublings = std::min<uint32_t>(fruitlessPasses_ - 2, 8);
    return std::min(std::chrono::milliseconds(1) * (1u << doublings), kMaxPause);
}

bool CaptureLoop::CaptureStep()
{
    V4L2::VideoBuffer *buffer = callbacks_.dequeueBuffer();
    if (buffer == nullptr)
        return false;
    try {
        HandleFrame(*buffer);
    } catch (const std::exception &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << "Failed to handle frame: " << error.what(); });
    }
    Requeue(*buffer);
    return true;
}

void CaptureLoop::HandleFrame(V4L2::VideoBuffer &buffer)
{
    FrameNumbering::Numbered numbered = numbering_.Next(buffer.GetFrameInfo().sequence);
    lostFrames_ += numbered.missedBefore;
    std::shared_ptr<UserBuffer> userBuffer = callbacks_.takeUserBuffer();
    if (!userBuffer) {
        Discard(buffer);
        return;
    }
    FillUserBuffer(buffer, userBuffer, numbered.frameNumber);
}

void CaptureLoop::FillUserBuffer(V4L2::VideoBuffer &buffer, const std::shared_ptr<UserBuffer> &userBuffer,
                                 uint64_t frameNumber)
{
    const V4L2::VideoBuffer::FrameInfo &info = buffer.GetFrameInfo();
    GrabbedFrame frame{frameNumber, info.valid ? kSuccess : kFailure, info.timestampNs};
    // The consumer buffer goes back whatever happens to the frame.
    try {
        if (!callbacks_.processFrame(buffer, userBuffer))
            frame.status = kFailure;
    } catch (const std::exception &error) {
        frame.status = kFailure;
        log_(LogLevel::Error, [&](std::ostream &out) { out << "Failed to process frame: " << error.what(); });
    }
    callbacks_.deliverBuffer(userBuffer, frame);
}

void CaptureLoop::Discard(const V4L2::VideoBuffer &buffer)
{
    ++lostFrames_;
    ++discardedFrames_;
    log_(LogLevel::Info, [&](std::ostream &out) {
        out << "inQueue is empty, discard buffer " << buffer.GetIndex() << ". Total " << discardedFrames_
            << " dropped frames";
    });
}

void CaptureLoop::Requeue(V4L2::VideoBuffer &buffer)
{
    try {
        callbacks_.requeueBuffer(buffer);
    } catch (const std::exception &error) {
        log_(LogLevel::Error, [&](std::ostream &out) { out << "Failed to requeue buffer:" << error.what(); });
    }
}

} // namespace V4lX
