#pragma once

#include <sys/types.h>

#include <cstddef>

namespace sim {

// One simulated character device. The simulated system hands the caller a
// real descriptor made by open() (an eventfd unless the node makes its own),
// so poll and select on it behave as on a board.
class DeviceNode {
public:
    explicit DeviceNode(dev_t number) : number_(number) {}
    virtual ~DeviceNode() = default;
    DeviceNode(const DeviceNode &) = delete;
    DeviceNode &operator=(const DeviceNode &) = delete;

    dev_t number() const { return number_; }

    // Returns a new descriptor for this node, or -1 with errno set.
    virtual int open(int flags);
    // Called before the simulated system closes a descriptor from open().
    virtual void release(int fd);
    // -1 with errno set on failure, as ioctl(2).
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    // MAP_FAILED with errno set on failure, as mmap(2).
    virtual void *mmap(int fd, std::size_t length, int protection, int flags, off_t offset);

private:
    dev_t number_;
};

} // namespace sim
