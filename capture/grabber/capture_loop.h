#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "logging/device_log.h"
#include "capture/grabber/frame_numbering.h"
#include "capture/grabber/user_buffer.h"
#include "capture/v4l2/video_buffer.h"
#include "capture/v4lx_result.h"

namespace V4lX {

// What the capture loop knows of one frame when it completes a buffer.
struct GrabbedFrame {
    uint64_t frameNumber;
    V4lXResult status;  // kFailure when the frame was flagged erroneous or not written
    uint64_t timestamp; // nanoseconds
};

class ICaptureLoop {
public:
    virtual ~ICaptureLoop() = default;
    // Captures until the wait step reports a stop request.
    virtual void Run() = 0;
};

// Waits for frames, writes each into the oldest waiting consumer buffer and
// gives the driver's buffer back. It knows the grabber only through its
// callbacks, which run on the loop's thread.
class CaptureLoop final : public ICaptureLoop {
public:
    enum WaitResult : int32_t { kStop = 0, kNothing = 1, kFrameReady = 2, kWaitFailed = 3 };

    struct Callbacks {
        // Publishes the lost-frame count, then waits for a frame or a stop
        // request. A non-zero pause first waits that long for a stop request
        // alone, before the device is watched again.
        std::function<int32_t(uint64_t lostFrames, std::chrono::milliseconds pause)> waitForFrame;
        // A filled buffer, or nullptr (nothing ready, or the dequeue failed).
        std::function<V4L2::VideoBuffer *()> dequeueBuffer;
        // Gives the buffer back to the driver; may throw.
        std::function<void(V4L2::VideoBuffer &)> requeueBuffer;
        // Writes the frame into the user buffer; false when nothing was written.
        std::function<bool(V4L2::VideoBuffer &, const std::shared_ptr<UserBuffer> &)> processFrame;
        // The oldest waiting consumer buffer, or empty.
        std::function<std::shared_ptr<UserBuffer>()> takeUserBuffer;
        std::function<void(const std::shared_ptr<UserBuffer> &, const GrabbedFrame &)> deliverBuffer;
    };

    // Logs on `log`, the log of the capture node.
    CaptureLoop(Callbacks callbacks, GenTLProducer::DeviceLog log);

    void Run() override;

    uint64_t lostFrames() const { return lostFrames_; }
    uint64_t discardedFrames() const { return discardedFrames_; }

    // Longest pause between attempts while the device keeps failing.
    static constexpr std::chrono::milliseconds kMaxPause{256};

private:
    // One frame: true when a buffer was dequeued.
    bool CaptureStep();
    void HandleFrame(V4L2::VideoBuffer &buffer);
    void FillUserBuffer(V4L2::VideoBuffer &buffer, const std::shared_ptr<UserBuffer> &userBuffer, uint64_t frameNumber);
    void Discard(const V4L2::VideoBuffer &buffer);
    void Requeue(V4L2::VideoBuffer &buffer);
    std::chrono::milliseconds PauseBeforeWait() const;

    Callbacks callbacks_;
    const GenTLProducer::DeviceLog log_;
    FrameNumbering numbering_;
    uint64_t lostFrames_ = 0;
    uint64_t discardedFrames_ = 0;
    // Passes in a row in which the device was ready but gave no buffer, or
    // the wait failed.
    uint32_t fruitlessPasses_ = 0;
};

} // namespace V4lX
