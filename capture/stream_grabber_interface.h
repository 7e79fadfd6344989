#pragma once

#include <cstdint>
#include <string>

#include "capture/completed_buffer.h"
#include "capture/v4lx_result.h"

// Captures frames of one capture device into the consumer's buffers.
class IStreamGrabber {
public:
    // Told of each buffer added to the grabber's completed buffers, while
    // the grabber holds the lock of its results: it must not call back into
    // the grabber.
    class IBufferAvailable {
    public:
        virtual void OnBufferAvailable() = 0;

    protected:
        ~IBufferAvailable() = default;
    };

    virtual ~IStreamGrabber() = default;

    virtual std::string GetDevicePath() = 0;
    virtual void SetWidth(uint32_t width) = 0;
    virtual void SetHeight(uint32_t height) = 0;
    virtual void SetOffsetX(uint32_t offsetX) = 0;
    virtual void SetOffsetY(uint32_t offsetY) = 0;
    virtual void SetPixelFormat(uint32_t pfncCode) = 0;
    virtual void SetPayloadSize(uint64_t payloadSize) = 0;
    virtual void SetScalingEnable(bool enable) = 0;
    virtual V4lXResult OpenDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual V4lXResult SetBufferAvailableCallback(IBufferAvailable *callback) = 0;
    virtual V4lXResult AnnounceBuffer(void *data, uint64_t size, uint64_t *bufferId) = 0;
    virtual V4lXResult RevokeBuffer(uint64_t bufferId, void **data) = 0;
    virtual V4lXResult QueueBuffer(uint64_t bufferId, uintptr_t userContext) = 0;
    virtual V4lXResult RetrieveBuffer(V4lX::CompletedBuffer *completed, uint64_t *remaining) = 0;
    virtual V4lXResult prepareCapturing() = 0;
    virtual V4lXResult startCapturing() = 0;
    virtual V4lXResult finishCapturing() = 0;
    virtual bool isCapturePrepared() = 0;
    virtual uint64_t GetPayloadSize() = 0;
    // Frames lost since capture started: missing from the driver's sequence
    // or discarded because no buffer was queued.
    virtual uint64_t GetBufferUnderrunCount() = 0;
};
