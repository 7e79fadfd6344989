#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace V4L2 {

// One memory mapping of a device; unmaps exactly its range when released.
// Move-only.
class MemoryMapping {
public:
    MemoryMapping() = default;
    MemoryMapping(void *address, std::size_t length) : address_(address), length_(length) {}
    MemoryMapping(MemoryMapping &&other) noexcept;
    MemoryMapping &operator=(MemoryMapping &&other) noexcept;
    MemoryMapping(const MemoryMapping &) = delete;
    MemoryMapping &operator=(const MemoryMapping &) = delete;
    ~MemoryMapping() { reset(); }

    void *address() const { return address_; }
    std::size_t length() const { return length_; }

    void reset();

private:
    void *address_ = nullptr;
    std::size_t length_ = 0;
};

// Outcome of one ioctl: the call's result and its errno, 0 when it succeeded.
struct IoctlResult {
    int result;
    int error;

    bool failed() const { return result == -1; }
};

// An opened device file.
class IIoDevice {
public:
    virtual ~IIoDevice() = default;

    // Never throws; the seam repeats an interrupted call (EINTR).
    virtual IoctlResult ioctl(unsigned long request, void *argument) = 0;
    // Throws Error ("Mapping memory failed") when the device refuses.
    // The system chooses the address.
    virtual MemoryMapping mmap(std::size_t length, int protection, int flags, off_t offset) = 0;
    virtual int fd() const = 0;
};

// A device file opened through the operating-system seam; closed with the
// object.
class IoDevice final : public IIoDevice {
public:
    // Throws Error ("Failed to open device <path>") when the path cannot be opened.
    IoDevice(const std::string &path, int openFlags);

    IoctlResult ioctl(unsigned long request, void *argument) override;
    MemoryMapping mmap(std::size_t length, int protection, int flags, off_t offset) override;
    int fd() const override { return fd_.get(); }

private:
    platform::UniqueFd<platform::CloseThroughOs> fd_;
};

} // namespace V4L2
