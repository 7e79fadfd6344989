#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "camera_device/modules/stream_buffer.h"
#include "capture/stream_grabber_interface.h"
#include "gentl/framework/stream/default_stream.h"
#include "logging/device_log.h"
#include "platform/level_pipe.h"

class CameraDevicePort;

// The producer's data stream module "Stream0" of a camera device: the
// framework's stream over the camera's stream grabber. Buffers go to the
// grabber when queued (preparing it first when needed), come back through
// the grabber's results, matched by the grabber's buffer identifier, and
// wake the new-buffer event through a self-pipe that the grabber's capture
// thread signals.
//
// A buffer is with the grabber exactly while it is in the acquiring queue:
// before buffers leave that queue other than as results (stop, flush, close),
// capture is finished, which joins the capture thread and makes the grabber
// give every buffer back, and the grabber's remaining results are discarded.
//
// Locks: the stream mutex, then the remote-device port's mutex (only around
// the grabber's preparation), then the grabber's own.
class Stream final : public CDefaultStream, public IStreamGrabber::IBufferAvailable {
public:
    // Register of the stream port: frames lost for want of a queued buffer.
    static constexpr uint64_t kStatisticBufferUnderrunCountRegister = 0xA10;

    // The grabber and the remote-device port are the device's; the grabber
    // is not owned, the port is shared so that it outlives a preparation
    // that runs while the device closes. Both must be given for the stream
    // to open.
    Stream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hParentDevice, IStreamGrabber *grabber,
           std::shared_ptr<CameraDevicePort> remoteDevicePort);
    ~Stream() override;

    int32_t Open() override;
    // Finishes capturing, revokes every buffer from the grabber and closes
    // its device before the framework releases the buffers.
    int32_t Close() override;
    void CreatePortInfo() override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

    // Called on the grabber's capture thread; takes no lock.
    void OnBufferAvailable() override;

    // Buffers moved from the input queue to the output queue are marked as
    // taken back unfilled.
    int32_t MoveBuffers(uint32_t mask, uint32_t target) override;

protected:
    std::shared_ptr<CQueueableStreamBuffer> CreateBuffer(uint64_t index) override;
    int32_t LowLevelPrepareAcquisition() override;
    int32_t LowLevelFlushAcquiring(uint32_t target) override;
    int32_t LowLevelStopAcquisition() override;
    int32_t LowLevelStartAcquisition() override;
    int32_t LowLevelAbortAcquisition() override;
    int32_t LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelQueueBuffer(CQueueableStreamBuffer *buffer) override;
    platform::LevelPipe *GetNewBufferWaitHandle() override;
    int32_t LowLevelUpdateQueues() override;
    uint64_t LowLevelGetPayloadSize() override;
    // Read from the grabber at every call.
    uint64_t LowLevelGetUnderrunCount() override;

private:
    // Acquisition states; the hooks compare them as levels.
    enum State : int32_t { kClosed = 0, kOpen = 1, kStopped = 2, kPrepared = 3, kCapturing = 4 };

    // Stops the grabber's capture when prepared (the capture thread is
    // joined and every queued buffer given back) and discards its results.
    void FinishCapturing();
    void DiscardGrabResults();
    // Takes the acquiring queue's buffers back from a prepared grabber;
    // true when capture was running and is to be resumed.
    bool TakeBuffersBackFromGrabber();
    // Starts the grabber again after buffers were taken back from it; the
    // frame IDs and the underrun count go on from where they were.
    int32_t ResumeCapturing();
    int32_t StartCapturing();
    // Notes the frame ID of a grabber result that carries one.
    void NoteFrameId(const V4lX::CompletedBuffer &result);
    void RevokeAllBuffers();
    // Moves the grabber's results into the `target` queue while capturing.
    int32_t RetrieveFilledBuffers(uint32_t target);
    // Takes results until the grabber has none; its last code.
    V4lXResult TakeGrabResults(BufferQueue &target);
    int32_t QueueInputBuffers();
    // The buffer of the acquiring queue that the grabber knows by `grabberId`.
    StreamBuffer *FindAcquiringBuffer(uint64_t grabberId);
    void LogQueueState(const char *label);
    // Logs the failure, stores it as the thread's last error and returns
    // -10001.
    int32_t ReportGrabberFailure(const char *what, V4lXResult code);

    std::atomic<int32_t> state_{kOpen};
    IStreamGrabber *const grabber_;
    // Its lines name the camera's capture node.
    const GenTLProducer::DeviceLog log_;
    const std::shared_ptr<CameraDevicePort> remoteDevicePort_;
    // Readable while the grabber may hold results not yet collected.
    platform::LevelPipe selfPipe_;
    // The grabber numbers frames and counts underruns from each start of its
    // capture; one acquisition may span several (a flush restarts it). What
    // earlier starts of this acquisition reached is added to its own, so the
    // consumer's frame IDs keep rising and no underrun is forgotten.
    uint64_t frameIdBase_ = 0;
    uint64_t lastFrameId_ = 0;
    uint64_t underrunBase_ = 0;
};
