#pragma once

#include <cstdint>
#include <vector>

#include "capture/v4l2/io_device.h"

namespace V4L2 {

// One memory-mapped capture buffer. Owned by whoever requested the buffers;
// its planes are unmapped with it.
class VideoBuffer {
public:
    struct Plane {
        uint64_t length;
        void *address;
        uint64_t bytesUsed;
    };

    struct FrameInfo {
        uint32_t sequence = 0;
        bool valid = false; // the driver did not flag the frame as erroneous
        uint64_t timestampNs = 0;
    };

    VideoBuffer(uint32_t index, std::vector<MemoryMapping> mappings);

    const std::vector<Plane> &GetPlanes() const { return planes_; }
    uint32_t GetIndex() const { return index_; }
    const FrameInfo &GetFrameInfo() const { return frameInfo_; }

    // Throws std::out_of_range when the buffer has no plane `plane`.
    void SetBytesUsed(std::size_t plane, uint64_t bytesUsed);
    void SetFrameInfo(const FrameInfo &frameInfo) { frameInfo_ = frameInfo; }

private:
    std::vector<Plane> planes_;
    std::vector<MemoryMapping> mappings_;
    uint32_t index_;
    FrameInfo frameInfo_;
};

} // namespace V4L2
