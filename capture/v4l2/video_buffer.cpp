#include "capture/v4l2/video_buffer.h"

#include <stdexcept>

namespace V4L2 {

VideoBuffer::VideoBuffer(uint32_t index, std::vector<MemoryMapping> mappings)
    : mappings_(std::move(mappings)), index_(index)
{
    planes_.reserve(mappings_.size());
    for (const MemoryMapping &mapping : mappings_)
        planes_.push_back({mapping.length(), mapping.address(), 0});
}

void VideoBuffer::SetBytesUsed(std::size_t plane, uint64_t bytesUsed)
{
    if (plane >= planes_.size())
        throw std::out_of_range("VideoBuffer has no plane " + std::to_string(plane));
    planes_[plane].bytesUsed = bytesUsed;
}

} // namespace V4L2
