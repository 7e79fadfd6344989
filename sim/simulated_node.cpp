/*
 * Fault injection in front of a device node's open and ioctl. Each call first consults state
 * guarded by faultMutex_ (the connected flag, an open error and a per-request fault table) and
 * only then reaches openDescriptor or handleIoctl. A disconnect takes precedence over every other
 * fault, and clearFaults does not undo it.
 */
#include "sim/simulated_node.h"

#include <cerrno>

namespace sim {

int SimulatedNode::open(int flags)
{
    {
        // The lock ends before openDescriptor, so making the descriptor does not hold faultMutex_.
        std::lock_guard<std::mutex> lock(faultMutex_);
        if (!connected_) {
            errno = ENODEV;
            return -1;
        }
        if (openError_ != 0) {
            errno = openError_;
            return -1;
        }
    }
    return openDescriptor(flags);
}

int SimulatedNode::openDescriptor(int flags)
{
    return DeviceNode::open(flags);
}

int SimulatedNode::ioctl(int fd, unsigned long request, void *argument)
{
    if (std::optional<int> error = injectedError(request)) {
        errno = *error;
        return -1;
    }
    return handleIoctl(fd, request, argument);
}

std::optional<int> SimulatedNode::injectedError(unsigned long request)
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    if (!connected_)
        return ENODEV;
    auto found = faults_.find(request);
    if (found == faults_.end())
        return std::nullopt;
    Fault &fault = found->second;
    // Example: failIoctl(r, EIO, 2, 1) lets the first call through, fails the second and third
    // with EIO, then erases the fault so the fourth call runs.
    if (fault.passing > 0) {
        --fault.passing;
        return std::nullopt;
    }
    int error = fault.error;
    // A negative count never reaches zero this way, so such a fault stays until it is cleared.
    if (fault.remaining > 0 && --fault.remaining == 0)
        faults_.erase(found);
    return error;
}

void SimulatedNode::failOpen(int error)
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    openError_ = error;
}

void SimulatedNode::failIoctl(unsigned long request, int error, int times, int after)
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    // A zero count removes the fault; any other count replaces an earlier fault for the same
    // request.
    if (times == 0)
        faults_.erase(request);
    else
        faults_[request] = {error, times, after};
}

void SimulatedNode::interruptIoctl(unsigned long request, int times)
{
    failIoctl(request, EINTR, times);
}

void SimulatedNode::clearFaults()
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    openError_ = 0;
    faults_.clear();
}

void SimulatedNode::disconnect()
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    connected_ = false;
}

bool SimulatedNode::isConnected() const
{
    std::lock_guard<std::mutex> lock(faultMutex_);
    return connected_;
}

int InertNode::handleIoctl(int, unsigned long, void *)
{
    errno = ENOTTY;
    return -1;
}

} // namespace sim
