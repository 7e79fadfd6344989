#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <functional>

namespace V4L2 {

// The capabilities word of one V4L2 node: the node's device_caps word of
// VIDIOC_QUERYCAP when the driver reports it (V4L2_CAP_DEVICE_CAPS), else the
// word of the whole physical device.
class DeviceCapabilities {
public:
    explicit DeviceCapabilities(uint32_t word = 0) : word_(word) {}

    uint32_t GetWord() const { return word_; }

    // Capture or output, single- or multi-planar.
    bool IsVideoDevice() const
    {
        return Has(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_CAPTURE_MPLANE |
                   V4L2_CAP_VIDEO_OUTPUT_MPLANE);
    }
    bool IsCaptureDevice() const { return Has(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE); }
    // Capture, output or memory-to-memory multi-planar.
    bool IsMultiPlanar() const
    {
        return Has(V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_VIDEO_OUTPUT_MPLANE | V4L2_CAP_VIDEO_M2M_MPLANE);
    }
    bool IsVideoCaptureDevice() const { return IsVideoDevice() && IsCaptureDevice(); }
    bool HasStreaming() const { return Has(V4L2_CAP_STREAMING); }

private:
    // Any of the bits.
    bool Has(uint32_t bits) const { return (word_ & bits) != 0; }

    uint32_t word_;
};

enum class BufferType { SinglePlanar, MultiPlanar };

// Chooses the buffer API a capture node is driven with.
using BufferTypeSelector = std::function<BufferType(const DeviceCapabilities &)>;

// Multi-planar exactly when the device is multi-planar.
BufferType StandardBufferTypeSelector(const DeviceCapabilities &capabilities);
// Always single-planar (pipelines that must be driven so).
BufferType SinglePlanarBufferTypeSelector(const DeviceCapabilities &capabilities);

} // namespace V4L2
