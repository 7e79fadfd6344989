#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "capture/stream_grabber_interface.h"
#include "tests/camera_device/call_recorder.h"

namespace camera_device_testing {

// A stream grabber that records every call with its arguments as
// "grabber.X(...)" into a shared CallRecorder. It keeps its buffers as the
// capture grabber does: announced buffers have identifiers from 1 on, a
// queued buffer can be neither queued again nor revoked (13) until the test
// completes it (Complete) or capture finishes, which returns every queued
// buffer as cancelled (15); an unknown identifier gives 12. Results are
// retrieved in the order they were made. No thread: the test drives it.
class RecordingStreamGrabber final : public IStreamGrabber {
public:
    static constexpr V4lXResult kUnknownBuffer = 12;
    static constexpr V4lXResult kWrongState = 13;
    static constexpr V4lXResult kCancelled = 15;

    explicit RecordingStreamGrabber(std::shared_ptr<CallRecorder> recorder) : recorder_(std::move(recorder)) {}

    // Read-backs.
    std::string devicePath = "/dev/video0";
    uint64_t bufferUnderrunCount = 0;
    // Operations ("QueueBuffer", "RetrieveBuffer", ...) that fail with a code.
    std::map<std::string, V4lXResult> failures;
    // Told of each call as it is recorded, with the operation's name.
    std::function<void(const std::string &operation)> onCall;
    // The grab thread's last frame: finishing capture first fills the oldest
    // queued buffer.
    bool fillOldestOnFinish = false;

    std::string GetDevicePath() override
    {
        Record(Call("GetDevicePath"));
        return devicePath;
    }
    void SetWidth(uint32_t width) override
    {
        width_ = width;
        Record(Call("SetWidth") << width);
    }
    void SetHeight(uint32_t height) override
    {
        height_ = height;
        Record(Call("SetHeight") << height);
    }
    void SetOffsetX(uint32_t offsetX) override { Record(Call("SetOffsetX") << offsetX); }
    void SetOffsetY(uint32_t offsetY) override { Record(Call("SetOffsetY") << offsetY); }
    void SetPixelFormat(uint32_t pfncCode) override
    {
        pixelFormat_ = pfncCode;
        Record(Call("SetPixelFormat") << HexText(pfncCode));
    }
    void SetPayloadSize(uint64_t payloadSize) override
    {
        payloadSize_ = payloadSize;
        Record(Call("SetPayloadSize") << payloadSize);
    }
    void SetScalingEnable(bool enable) override { Record(Call("SetScalingEnable") << enable); }
    V4lXResult OpenDevice() override { return Recorded(Call("OpenDevice")); }
    void CloseDevice() override
    {
        Record(Call("CloseDevice"));
        if (prepared_)
            EndCapture();
    }
    V4lXResult SetBufferAvailableCallback(IBufferAvailable *callback) override
    {
        callback_ = callback;
        return Recorded(Call("SetBufferAvailableCallback"));
    }
    V4lXResult AnnounceBuffer(void *data, uint64_t size, uint64_t *bufferId) override
    {
        const V4lXResult code = Recorded(Call("AnnounceBuffer") << size);
        if (code != 0 || bufferId == nullptr)
            return code;
        *bufferId = nextBufferId_++;
        buffers_[*bufferId] = Buffer{data, size, false};
        return code;
    }
    V4lXResult RevokeBuffer(uint64_t bufferId, void **) override
    {
        const V4lXResult code = Recorded(Call("RevokeBuffer") << bufferId);
        if (code != 0)
            return code;
        auto found = buffers_.find(bufferId);
        if (found == buffers_.end())
            return kUnknownBuffer;
        if (found->second.queued)
            return kWrongState;
        buffers_.erase(found);
        return 0;
    }
    V4lXResult QueueBuffer(uint64_t bufferId, uintptr_t) override
    {
        const V4lXResult code = Recorded(Call("QueueBuffer") << bufferId);
        if (code != 0)
            return code;
        auto found = buffers_.find(bufferId);
        if (found == buffers_.end())
            return kUnknownBuffer;
        if (found->second.queued)
            return kWrongState;
        found->second.queued = true;
        queued_.push_back(bufferId);
        return 0;
    }
    V4lXResult RetrieveBuffer(V4lX::CompletedBuffer *completed, uint64_t *) override
    {
        constexpr V4lXResult NoFilledBuffer = 6;
        const V4lXResult code = Recorded(Call("RetrieveBuffer"));
        if (code != 0)
            return code;
        if (results_.empty() || completed == nullptr)
            return NoFilledBuffer;
        *completed = results_.front();
        results_.pop_front();
        return 0;
    }
    V4lXResult prepareCapturing() override
    {
        const V4lXResult code = Recorded(Call("prepareCapturing"));
        if (code == 0)
            prepared_ = true;
        return code;
    }
    // As the capture grabber does, numbers the frames of each start from 1.
    V4lXResult startCapturing() override
    {
        frameCount_ = 0;
        return Recorded(Call("startCapturing"));
    }
    V4lXResult finishCapturing() override
    {
        const V4lXResult code = Recorded(Call("finishCapturing"));
        EndCapture();
        return code;
    }
    bool isCapturePrepared() override { return prepared_; }
    uint64_t GetPayloadSize() override { return payloadSize_; }
    uint64_t GetBufferUnderrunCount() override { return bufferUnderrunCount; }

    // The test's frames: completes a queued buffer with `status`, writing
    // the frame number into each of its bytes when the frame is good, and
    // tells the callback. False when the buffer is not queued.
    bool Complete(uint64_t bufferId, V4lXResult status = 0)
    {
        auto position = std::find(queued_.begin(), queued_.end(), bufferId);
        if (position == queued_.end())
            return false;
        queued_.erase(position);
        Buffer &buffer = buffers_.at(bufferId);
        buffer.queued = false;
        V4lX::CompletedBuffer result{};
        result.frameId = status == 0 ? ++frameCount_ : V4lX::CompletedBuffer::kNoFrameId;
        result.timestamp = status == kCancelled ? 0 : 1000 * frameCount_;
        result.pixelFormat = pixelFormat_;
        result.width = width_;
        result.height = height_;
        result.size = buffer.size;
        result.bufferId = bufferId;
        result.data = buffer.data;
        result.status = status;
        if (status == 0)
            std::memset(buffer.data, static_cast<int>(result.frameId & 0xFF), buffer.size);
        results_.push_back(result);
        if (callback_ != nullptr)
            callback_->OnBufferAvailable();
        return true;
    }
    // The identifiers of the queued buffers, oldest first.
    const std::deque<uint64_t> &Queued() const { return queued_; }
    size_t AnnouncedCount() const { return buffers_.size(); }

private:
    struct Buffer {
        void *data;
        uint64_t size;
        bool queued;
    };

    static CallText Call(const char *operation) { return CallText("grabber", operation); }
    void Record(const CallText &call)
    {
        recorder_->Record(call.Operation(), call.Text());
        if (onCall)
            onCall(call.Operation());
    }
    V4lXResult Recorded(const CallText &call)
    {
        Record(call);
        const auto failure = failures.find(call.Operation().substr(sizeof "grabber." - 1));
        return failure != failures.end() ? failure->second : 0;
    }
    void EndCapture()
    {
        if (fillOldestOnFinish && !queued_.empty())
            Complete(queued_.front());
        while (!queued_.empty())
            Complete(queued_.front(), kCancelled);
        prepared_ = false;
    }

    std::shared_ptr<CallRecorder> recorder_;
    IBufferAvailable *callback_ = nullptr;
    uint64_t payloadSize_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t pixelFormat_ = 0;
    uint64_t nextBufferId_ = 1;
    uint64_t frameCount_ = 0;
    bool prepared_ = false;
    std::map<uint64_t, Buffer> buffers_;
    std::deque<uint64_t> queued_;
    std::deque<V4lX::CompletedBuffer> results_;
};

} // namespace camera_device_testing
