#include "capture/v4l2/video_device.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "capture/v4l2/error.h"
#include "platform/kernel_text.h"

namespace V4L2 {
namespace {

// Room for the planes of any format a capture driver reports.
constexpr uint32_t kMaxPlanes = VIDEO_MAX_PLANES;

template <typename Record>
Record zeroed()
{
    Record record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

} // namespace

BufferType StandardBufferTypeSelector(const DeviceCapabilities &capabilities)
{
    return capabilities.IsMultiPlanar() ? BufferType::MultiPlanar : BufferType::SinglePlanar;
}

BufferType SinglePlanarBufferTypeSelector(const DeviceCapabilities &)
{
    return BufferType::SinglePlanar;
}

VideoDevice::VideoDevice(std::shared_ptr<IIoDevice> ioDevice, BufferTypeSelector selector)
    : selector_(std::move(selector)), ioDevice_(std::move(ioDevice))
{
    QueryCapabilities();
    bufferType_ = CaptureBufferTypeOf(selector_(capabilities_));
    CheckCapabilities();
}

void VideoDevice::QueryCapabilities()
{
    auto capability = zeroed<v4l2_capability>();
    IoctlResult outcome = ioDevice_->ioctl(VIDIOC_QUERYCAP, &capability);
    if (outcome.failed()) {
        if (outcome.error == EINVAL)
            throw Error(EINVAL, "device is no V4L2 device");
        throw Error(outcome.error, "VIDIOC_QUERYCAP failed");
    }
    // A node of a device with several nodes (capture and output, single- and
    // multi-planar) is judged by its own word when the driver reports one.
    const bool hasNodeWord = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0;
    capabilities_ = DeviceCapabilities(hasNodeWord ? capability.device_caps : capability.capabilities);
    driverName_ = platform::KernelText(capability.driver);
}

void VideoDevice::CheckCapabilities() const
{
    if (!capabilities_.IsVideoCaptureDevice())
        throw Error(EINVAL, "device is no video capture device");
    if (!capabilities_.HasStreaming())
        throw Error(EINVAL, "device does not support streaming I/O");
}

void VideoDevice::Request(unsigned long request, void *argument, const std::string &failureText)
{
    IoctlResult outcome = ioDevice_->ioctl(request, argument);
    if (outcome.failed())
        throw Error(outcome.error, failureText);
}

std::vector<std::unique_ptr<VideoBuffer>> VideoDevice::RequestBuffers(uint32_t count)
{
    auto request = zeroed<v4l2_requestbuffers>();
    request.count = count;
    request.type = bufferType_;
    request.memory = V4L2_MEMORY_MMAP;
    IoctlResult outcome = ioDevice_->ioctl(VIDIOC_REQBUFS, &request);
    if (outcome.failed()) {
        if (outcome.error == EINVAL)
            throw Error(EINVAL, "Video device does not support memory mapping");
        throw Error(outcome.error, "VIDIOC_REQBUFS failed");
    }

    // A failure part-way releases the buffers mapped so far with the list.
    std::vector<std::unique_ptr<VideoBuffer>> buffers;
    buffers.reserve(request.count);
    for (uint32_t index = 0; index < request.count; ++index)
        buffers.push_back(MapBuffer(index));

    slots_.resize(request.count);
    for (BufferSlot &slot : slots_)
        slot.queued = false;
    return buffers;
}

std::unique_ptr<VideoBuffer> VideoDevice::MapBuffer(uint32_t index)
{
    auto record = zeroed<v4l2_buffer>();
    v4l2_plane planes[kMaxPlanes] = {};
    record.index = index;
    record.type = bufferType_;
    record.memory = V4L2_MEMORY_MMAP;
    if (IsMultiPlanarType()) {
        record.m.planes = planes;
        record.length = kMaxPlanes;
    }
    Request(VIDIOC_QUERYBUF, &record, "VIDIOC_QUERYBUF failed");

    // Populated at once, so that the first frames are not read through page
    // faults.
    constexpr int kFlags = MAP_SHARED | MAP_POPULATE;
    std::vector<MemoryMapping> mappings;
    if (IsMultiPlanarType()) {
        for (uint32_t plane = 0; plane < record.length && plane < kMaxPlanes; ++plane)
            mappings.push_back(
                ioDevice_->mmap(planes[plane].length, PROT_READ | PROT_WRITE, kFlags, planes[plane].m.mem_offset));
    } else {
        mappings.push_back(ioDevice_->mmap(record.length, PROT_READ | PROT_WRITE, kFlags, record.m.offset));
    }
    return std::make_unique<VideoBuffer>(index, std::move(mappings));
}

void VideoDevice::StreamOn()
{
    int type = static_cast<int>(bufferType_);
    Request(VIDIOC_STREAMON, &type, "Failed to start stream");
}

void VideoDevice::StreamOff()
{
    int type = static_cast<int>(bufferType_);
    Request(VIDIOC_STREAMOFF, &type, "Failed to turn off stream");
}

v4l2_format VideoDevice::GetFormat()
{
    auto format = zeroed<v4l2_format>();
    format.type = bufferType_;
    Request(VIDIOC_G_FMT, &format, "Failed to get capture image format");
    return format;
}

void VideoDevice::SetFormat(v4l2_format &format)
{
    Request(VIDIOC_S_FMT, &format, "Failed to set capture image format");
}

void VideoDevice::TryFormat(v4l2_format &format)
{
    Request(VIDIOC_TRY_FMT, &format, "Failed to try capture image format");
}

std::vector<v4l2_frmsizeenum> VideoDevice::GetFrameSizes(uint32_t pixelFormat)
{
    std::vector<v4l2_frmsizeenum> sizes;
    for (uint32_t index = 0;; ++index) {
        auto size = zeroed<v4l2_frmsizeenum>();
        size.index = index;
        size.pixel_format = pixelFormat;
        IoctlResult outcome = ioDevice_->ioctl(VIDIOC_ENUM_FRAMESIZES, &size);
        if (outcome.failed()) {
            if (outcome.error == EINVAL)
                return sizes;
            throw Error(outcome.error, "Failed to get framesize");
        }
        sizes.push_back(size);
    }
}

std::optional<uint32_t> VideoDevice::FindControl(std::string_view name)
{
    uint32_t id = 0;
    for (;;) {
        auto control = zeroed<v4l2_queryctrl>();
        control.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        IoctlResult outcome = ioDevice_->ioctl(VIDIOC_QUERYCTRL, &control);
        if (outcome.failed()) {
            if (outcome.error == EINVAL)
                return std::nullopt;
            throw Error(outcome.error, "Failed to query V4L2 controls");
        }
        if (platform::KernelText(control.name) == name && (control.flags & V4L2_CTRL_FLAG_DISABLED) == 0)
            return control.id;
        id = control.id;
    }
}

void VideoDevice::SetControl(uint32_t id, int32_t value)
{
    auto control = zeroed<v4l2_control>();
    control.id = id;
    control.value = value;
    Request(VIDIOC_S_CTRL, &control,
            "Failed to set control with ID " + std::to_string(id) + " to value " + std::to_string(value));
}

void VideoDevice::QueueBuffer(VideoBuffer &buffer)
{
    auto record = zeroed<v4l2_buffer>();
    v4l2_plane planes[kMaxPlanes] = {};
    record.index = buffer.GetIndex();
    record.type = bufferType_;
    record.memory = V4L2_MEMORY_MMAP;
    if (IsMultiPlanarType()) {
        const auto &bufferPlanes = buffer.GetPlanes();
        std::size_t count = std::min<std::size_t>(bufferPlanes.size(), kMaxPlanes);
        for (std::size_t plane = 0; plane < count; ++plane)
            planes[plane].length = static_cast<uint32_t>(bufferPlanes[plane].length);
        record.m.planes = planes;
        record.length = static_cast<uint32_t>(count);
    }
    Request(VIDIOC_QBUF, &record, "Failed to queue buffer " + std::to_string(buffer.GetIndex()));

    BufferSlot &slot = slots_.at(buffer.GetIndex());
    slot.buffer = &buffer;
    slot.queued = true;
}

VideoBuffer *VideoDevice::DequeueBuffer()
{
    auto record = zeroed<v4l2_buffer>();
    v4l2_plane planes[kMaxPlanes] = {};
    record.type = bufferType_;
    record.memory = V4L2_MEMORY_MMAP;
    if (IsMultiPlanarType()) {
        record.m.planes = planes;
        record.length = kMaxPlanes;
    }
    IoctlResult outcome = ioDevice_->ioctl(VIDIOC_DQBUF, &record);
    if (outcome.failed()) {
        if (outcome.error == EAGAIN)
            return nullptr;
        throw Error(outcome.error, "VIDIOC_DQBUF failed");
    }

    if (record.index >= slots_.size())
        throw GrabBufferIndexError("Got unexpected buffer index " + std::to_string(record.index),
                                   static_cast<uint32_t>(slots_.size() - 1));
    BufferSlot &slot = slots_[record.index];
    bool wasQueued = std::exchange(slot.queued, false);
    if (!wasQueued)
        return nullptr;
    FillFinishedBuffer(*slot.buffer, record);
    return slot.buffer;
}

void VideoDevice::FillFinishedBuffer(VideoBuffer &buffer, const v4l2_buffer &record) const
{
    if (IsMultiPlanarType()) {
        std::size_t count =
            std::min<std::size_t>({record.length, buffer.GetPlanes().size(), static_cast<std::size_t>(kMaxPlanes)});
        for (std::size_t plane = 0; plane < count; ++plane)
            buffer.SetBytesUsed(plane, record.m.planes[plane].bytesused);
    } else {
        buffer.SetBytesUsed(0, record.bytesused);
    }
    VideoBuffer::FrameInfo info;
    info.sequence = record.sequence;
    info.valid = (record.flags & V4L2_BUF_FLAG_ERROR) == 0;
    info.timestampNs = static_cast<uint64_t>(record.timestamp.tv_sec) * 1000000000ull +
                       static_cast<uint64_t>(record.timestamp.tv_usec) * 1000ull;
    buffer.SetFrameInfo(info);
}

platform::UniqueFd<platform::CloseDirectly> VideoDevice::ExportBuffer(uint32_t index)
{
    auto request = zeroed<v4l2_exportbuffer>();
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.index = index;
    request.plane = 0;
    // Read-only like a plain export, and never inherited by a child process.
    request.flags = O_CLOEXEC;
    if (ioDevice_->ioctl(VIDIOC_EXPBUF, &request).failed())
        return platform::UniqueFd<platform::CloseDirectly>();
    return platform::UniqueFd<platform::CloseDirectly>(request.fd);
}

std::unique_ptr<VideoDevice> OpenVideoDevice(const std::string &path, BufferTypeSelector selector)
{
    auto ioDevice = std::make_shared<IoDevice>(path, O_RDWR | O_NONBLOCK);
    return std::make_unique<VideoDevice>(std::move(ioDevice), std::move(selector));
}

} // namespace V4L2
