#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/device_log.h"
#include "capture/grabber/capture_loop.h"
#include "capture/grabber/user_buffer.h"
#include "capture/image_processing.h"
#include "capture/stream_grabber_interface.h"
#include "capture/v4l2/video_device.h"
#include "platform/level_pipe.h"

namespace V4lX {

// Makes the device object of a capture node; throws V4L2::Error.
using VideoDeviceFactory = std::function<std::unique_ptr<V4L2::IVideoDevice>(const std::string &path)>;

// Captures frames of one V4L2 capture node into the consumer's buffers on a
// grab thread. Every outcome is a V4lXResult; device errors are logged on
// the "V4LX" logger, each line naming the node.
//
// Locks: the control mutex serialises preparation, start, finish, open and
// close; the recursive grabber mutex guards the registry and the queues and
// is taken after the control mutex. The settings mutex guards only the
// settings and is taken last. The grab thread takes only the grabber mutex,
// only to take or complete a buffer.
class StreamGrabber final : public IStreamGrabber {
public:
    StreamGrabber(std::string devicePath, VideoDeviceFactory factory);
    ~StreamGrabber() override;
    StreamGrabber(const StreamGrabber &) = delete;
    StreamGrabber &operator=(const StreamGrabber &) = delete;

    // The step that writes each frame into a consumer buffer; set by the
    // creator before the device is opened.
    void SetImageProcessing(std::shared_ptr<IImageProcessing> imageProcessing);

    std::string GetDevicePath() override { return devicePath_; }
    void SetWidth(uint32_t width) override;
    void SetHeight(uint32_t height) override;
    void SetOffsetX(uint32_t offsetX) override;
    void SetOffsetY(uint32_t offsetY) override;
    void SetPixelFormat(uint32_t pfncCode) override;
    void SetPayloadSize(uint64_t payloadSize) override;
    void SetScalingEnable(bool enable) override;

    V4lXResult OpenDevice() override;
    void CloseDevice() override;
    V4lXResult SetBufferAvailableCallback(IBufferAvailable *callback) override;
    V4lXResult AnnounceBuffer(void *data, uint64_t size, uint64_t *bufferId) override;
    V4lXResult RevokeBuffer(uint64_t bufferId, void **data) override;
    V4lXResult QueueBuffer(uint64_t bufferId, uintptr_t userContext) override;
    V4lXResult RetrieveBuffer(CompletedBuffer *completed, uint64_t *remaining) override;
    V4lXResult prepareCapturing() override;
    V4lXResult startCapturing() override;
    V4lXResult finishCapturing() override;
    bool isCapturePrepared() override { return prepared_.load(std::memory_order_acquire); }
    uint64_t GetPayloadSize() override;
    uint64_t GetBufferUnderrunCount() override { return underrunCount_.load(std::memory_order_acquire); }

    static constexpr uint32_t kBufferCount = 4;

private:
    using ControlLock = std::lock_guard<std::mutex>;
    using GrabberLock = std::lock_guard<std::recursive_mutex>;

    // The image the settings describe: what a preparation captures and what
    // the buffers it fills are labelled with.
    struct CaptureFormat {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t offsetX = 0;
        uint32_t offsetY = 0;
        uint32_t pixelFormat = 0;
        uint64_t payloadSize = 0;

        bool operator==(const CaptureFormat &other) const
        {
            return width == other.width && height == other.height && offsetX == other.offsetX &&
                   offsetY == other.offsetY && pixelFormat == other.pixelFormat && payloadSize == other.payloadSize;
        }
    };
    // Changes one setting under the settings mutex.
    template <typename Change>
    void ChangeSettings(Change &&change);
    CaptureFormat SettingsSnapshot();

    // Preparation (control and grabber mutex held).
    V4lXResult PrepareFromSettings();
    V4lXResult PrepareLowLevelCaptureEngine();
    // What the driver granted, as the image-processing step reads it.
    struct GrantedImage {
        uint32_t fourcc = 0;
        // Padded lines: the driver's distance between lines and the bytes of
        // one packed line; both 0 when the lines follow one another.
        uint32_t bytesPerLine = 0;
        uint32_t lineBytes = 0;
    };
    V4lXResult SetCaptureFormat(GrantedImage &granted);
    V4lXResult SetFormatStoppingStream(v4l2_format &format);
    V4lXResult CheckGrantedFormat(uint32_t requestedFourcc, const v4l2_format &format, GrantedImage &accepted) const;
    V4lXResult SetUpCaptureBuffers();
    V4lXResult ConfigureImageProcessing(const GrantedImage &granted);
    void ReleaseCaptureBuffers();
    void LogError(const std::exception &error) const;

    // Start and finish (control mutex held).
    V4lXResult PrepareAgainWhenSettingsChanged();
    V4lXResult QueueCaptureBuffers();
    V4lXResult StartStreaming();
    V4lXResult StartGrabThread();
    void StopGrabThread();
    void ReturnBuffersFromDriver();
    V4lXResult FinishCapture();
    void CancelWaitingBuffers();

    // The grab thread's steps.
    std::unique_ptr<ICaptureLoop> createCaptureLoop();
    void RunGrabThread(ICaptureLoop &loop) noexcept;
    int32_t PublishUnderrunCountAndWait(uint64_t lostFrames, std::chrono::milliseconds pause);
    V4L2::VideoBuffer *DequeueCaptureBuffer();
    bool ProcessFrame(V4L2::VideoBuffer &buffer, const std::shared_ptr<UserBuffer> &userBuffer);
    std::shared_ptr<UserBuffer> TakeUserBuffer();
    void DeliverBuffer(const std::shared_ptr<UserBuffer> &userBuffer, const GrabbedFrame &frame);
    // `filledSize`: the bytes of the frame written into the buffer.
    CompletedBuffer MakeRecord(const UserBuffer &userBuffer, uint64_t frameId, uint64_t timestamp, uint64_t filledSize,
                               V4lXResult status) const;
    void NotifyBufferAvailable();

    uint64_t NextFreeBufferId();

    const VideoDeviceFactory factory_;
    std::unique_ptr<V4L2::IVideoDevice> device_;
    const std::string devicePath_;
    const GenTLProducer::DeviceLog log_;
    const uint32_t bufferCount_ = kBufferCount;
    bool buffersMapped_ = false;
    // Buffers were asked of the driver and not yet freed (even if mapping
    // them failed).
    bool driverBuffersRequested_ = false;
    std::atomic<bool> prepared_{false};
    std::unique_ptr<ICaptureLoop> captureLoop_;
    std::thread grabThread_;
    platform::LevelPipe wakePipe_ = platform::LevelPipe::create();
    std::map<uint64_t, std::shared_ptr<UserBuffer>> buffers_;
    uint32_t nextBufferId_ = 1;
    std::mutex controlMutex_;
    std::recursive_mutex grabberMutex_;
    std::deque<std::shared_ptr<UserBuffer>> inputQueue_;
    std::deque<CompletedBuffer> outputQueue_;
    std::atomic<IBufferAvailable *> bufferAvailable_{nullptr};
    // Settings: written by host threads at any time; a preparation reads
    // them once, as one snapshot.
    std::mutex settingsMutex_;
    CaptureFormat settings_;
    // The snapshot the capture was prepared with: the format requested of
    // the driver, the most the image-processing step writes per frame, and
    // the label of every buffer filled until the next preparation.
    CaptureFormat preparedFormat_;
    std::vector<std::unique_ptr<V4L2::VideoBuffer>> captureBuffers_;
    std::shared_ptr<IImageProcessing> imageProcessing_;
    std::atomic<uint64_t> underrunCount_{0};
    // errno of the last failed dequeue, 0 after a success; repeats of the same
    // failure are logged at Debug only.
    int lastDequeueError_ = 0;
};

} // namespace V4lX
