#pragma once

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
    bool IsVideoDevice() const { return (word_ & 0x3003u) != 0; }
    bool IsCaptureDevice() const { return (word_ & 0x1001u) != 0; }
    // Capture, output or memory-to-memory multi-planar.
    bool IsMultiPlanar() const { return (word_ & 0x7000u) != 0; }
    bool IsVideoCaptureDevice() const { return IsVideoDevice() && IsCaptureDevice(); }
    bool HasStreaming() const { return (word_ & 0x04000000u) != 0; }

private:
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
