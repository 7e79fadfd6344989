/*
 * Wraps one opened device file and the memory mappings made from it, sending open, ioctl, mmap and
 * munmap through the platform OS layer.
 */
#include "capture/v4l2/io_device.h"

#include <sys/mman.h>

#include <cerrno>
#include <utility>

#include "capture/v4l2/error.h"
#include "platform/os.h"

namespace V4L2 {

// The moved-from mapping is left empty, so its destructor unmaps nothing and each range is
// unmapped exactly once.
MemoryMapping::MemoryMapping(MemoryMapping &&other) noexcept
    : address_(std::exchange(other.address_, nullptr)), length_(std::exchange(other.length_, 0))
{
}

MemoryMapping &MemoryMapping::operator=(MemoryMapping &&other) noexcept
{
    if (this != &other) {
        // The self check keeps reset from unmapping the very range this object is about to keep.
        reset();
        address_ = std::exchange(other.address_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void MemoryMapping::reset()
{
    if (address_ != nullptr)
        platform::os().munmap(address_, length_);
    address_ = nullptr;
    length_ = 0;
}

IoDevice::IoDevice(const std::string &path, int openFlags) : fd_(platform::os().open(path, openFlags))
{
    if (!fd_)
        throw Error(errno, "Failed to open device " + path);
}

IoctlResult IoDevice::ioctl(unsigned long request, void *argument)
{
    const int result = platform::os().ioctl(fd_.get(), request, argument);
    // errno is read right after the call, before anything else can overwrite it; a successful call
    // reports error 0.
    return {result, result == -1 ? errno : 0};
}

MemoryMapping IoDevice::mmap(std::size_t length, int protection, int flags, off_t offset)
{
    void *mapped = platform::os().mmap(length, protection, flags, fd_.get(), offset);
    // mmap signals failure with MAP_FAILED rather than a null pointer, so that value is the one
    // tested.
    if (mapped == MAP_FAILED)
        throw Error(errno, "Mapping memory failed");
    return MemoryMapping(mapped, length);
}

} // namespace V4L2
