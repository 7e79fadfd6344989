#pragma once

#include <memory>
#include <string>

#include "capture/stream_grabber_interface.h"
#include "tests/camera_device/call_recorder.h"

namespace camera_device_testing {

// A stream grabber that records every call with its arguments as
// "grabber.X(...)" into a shared CallRecorder; the buffer operations succeed
// without moving any buffer.
class RecordingStreamGrabber final : public IStreamGrabber {
public:
    explicit RecordingStreamGrabber(std::shared_ptr<CallRecorder> recorder) : recorder_(std::move(recorder)) {}

    // Read-backs.
    std::string devicePath = "/dev/video0";
    uint64_t bufferUnderrunCount = 0;

    std::string GetDevicePath() override
    {
        Record(Call("GetDevicePath"));
        return devicePath;
    }
    void SetWidth(uint32_t width) override { Record(Call("SetWidth") << width); }
    void SetHeight(uint32_t height) override { Record(Call("SetHeight") << height); }
    void SetOffsetX(uint32_t offsetX) override { Record(Call("SetOffsetX") << offsetX); }
    void SetOffsetY(uint32_t offsetY) override { Record(Call("SetOffsetY") << offsetY); }
    void SetPixelFormat(uint32_t pfncCode) override { Record(Call("SetPixelFormat") << HexText(pfncCode)); }
    void SetPayloadSize(uint64_t payloadSize) override
    {
        payloadSize_ = payloadSize;
        Record(Call("SetPayloadSize") << payloadSize);
    }
    void SetScalingEnable(bool enable) override { Record(Call("SetScalingEnable") << enable); }
    V4lXResult OpenDevice() override { return Recorded(Call("OpenDevice")); }
    void CloseDevice() override { Record(Call("CloseDevice")); }
    V4lXResult SetBufferAvailableCallback(IBufferAvailable *) override
    {
        return Recorded(Call("SetBufferAvailableCallback"));
    }
    V4lXResult AnnounceBuffer(void *, uint64_t size, uint64_t *bufferId) override
    {
        if (bufferId != nullptr)
            *bufferId = nextBufferId_++;
        return Recorded(Call("AnnounceBuffer") << size);
    }
    V4lXResult RevokeBuffer(uint64_t bufferId, void **) override { return Recorded(Call("RevokeBuffer") << bufferId); }
    V4lXResult QueueBuffer(uint64_t bufferId, uintptr_t) override { return Recorded(Call("QueueBuffer") << bufferId); }
    V4lXResult RetrieveBuffer(V4lX::CompletedBuffer *, uint64_t *) override
    {
        constexpr V4lXResult NoFilledBuffer = 6;
        Record(Call("RetrieveBuffer"));
        return NoFilledBuffer;
    }
    V4lXResult prepareCapturing() override { return Recorded(Call("prepareCapturing")); }
    V4lXResult startCapturing() override { return Recorded(Call("startCapturing")); }
    V4lXResult finishCapturing() override { return Recorded(Call("finishCapturing")); }
    bool isCapturePrepared() override { return false; }
    uint64_t GetPayloadSize() override { return payloadSize_; }
    uint64_t GetBufferUnderrunCount() override { return bufferUnderrunCount; }

private:
    static CallText Call(const char *operation) { return CallText("grabber", operation); }
    void Record(const CallText &call) { recorder_->Record(call.Operation(), call.Text()); }
    V4lXResult Recorded(const CallText &call)
    {
        Record(call);
        return 0;
    }

    std::shared_ptr<CallRecorder> recorder_;
    uint64_t payloadSize_ = 0;
    uint64_t nextBufferId_ = 1;
};

} // namespace camera_device_testing
