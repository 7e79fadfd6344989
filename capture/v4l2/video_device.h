#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/v4l2/device_capabilities.h"
#include "capture/v4l2/image_format.h"
#include "capture/v4l2/io_device.h"
#include "capture/v4l2/video_buffer.h"
#include "platform/unique_fd.h"

namespace V4L2 {

// A V4L2 capture node.
class IVideoDevice {
public:
    virtual ~IVideoDevice() = default;

    virtual DeviceCapabilities GetCapabilities() const = 0;
    virtual const std::string &GetDriverName() const = 0;
    virtual std::vector<std::unique_ptr<VideoBuffer>> RequestBuffers(uint32_t count) = 0;
    virtual void StreamOn() = 0;
    virtual void StreamOff() = 0;
    virtual v4l2_format GetFormat() = 0;
    virtual void SetFormat(v4l2_format &format) = 0;
    virtual void TryFormat(v4l2_format &format) = 0;
    virtual std::vector<v4l2_frmsizeenum> GetFrameSizes(uint32_t pixelFormat) = 0;
    virtual std::optional<uint32_t> FindControl(std::string_view name) = 0;
    virtual void SetControl(uint32_t id, int32_t value) = 0;
    virtual void QueueBuffer(VideoBuffer &buffer) = 0;
    // The next completed buffer, or nullptr when none is ready.
    virtual VideoBuffer *DequeueBuffer() = 0;
    virtual int GetFd() const = 0;
    // The exported descriptor of buffer `index`; invalid when the driver refuses.
    virtual platform::UniqueFd<platform::CloseDirectly> ExportBuffer(uint32_t index) = 0;
};

// The V4L2 ioctls of one capture node, with a record of which buffer indices
// are queued to the driver. Not thread-safe.
class VideoDevice final : public IVideoDevice {
public:
    // Throws Error when the device is no V4L2 video capture device with
    // streaming I/O.
    VideoDevice(std::shared_ptr<IIoDevice> ioDevice, BufferTypeSelector selector);

    DeviceCapabilities GetCapabilities() const override { return capabilities_; }
    const std::string &GetDriverName() const override { return driverName_; }
    std::vector<std::unique_ptr<VideoBuffer>> RequestBuffers(uint32_t count) override;
    void StreamOn() override;
    void StreamOff() override;
    v4l2_format GetFormat() override;
    void SetFormat(v4l2_format &format) override;
    void TryFormat(v4l2_format &format) override;
    std::vector<v4l2_frmsizeenum> GetFrameSizes(uint32_t pixelFormat) override;
    std::optional<uint32_t> FindControl(std::string_view name) override;
    void SetControl(uint32_t id, int32_t value) override;
    void QueueBuffer(VideoBuffer &buffer) override;
    VideoBuffer *DequeueBuffer() override;
    int GetFd() const override { return ioDevice_->fd(); }
    platform::UniqueFd<platform::CloseDirectly> ExportBuffer(uint32_t index) override;

    uint32_t GetBufferType() const { return bufferType_; }

private:
    struct BufferSlot {
        VideoBuffer *buffer = nullptr;
        bool queued = false;
    };

    void QueryCapabilities();
    void CheckCapabilities() const;
    bool IsMultiPlanarType() const { return IsMultiPlanar(bufferType_); }
    std::unique_ptr<VideoBuffer> MapBuffer(uint32_t index);
    void FillFinishedBuffer(VideoBuffer &buffer, const v4l2_buffer &record) const;
    // Issues the request; throws Error(errno, text) when it fails.
    void Request(unsigned long request, void *argument, const std::string &failureText);

    BufferTypeSelector selector_;
    std::shared_ptr<IIoDevice> ioDevice_;
    DeviceCapabilities capabilities_;
    std::string driverName_;
    uint32_t bufferType_ = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    std::vector<BufferSlot> slots_;
};

// Opens `path` read-write and non-blocking as a capture node.
std::unique_ptr<VideoDevice> OpenVideoDevice(const std::string &path, BufferTypeSelector selector);

} // namespace V4L2
