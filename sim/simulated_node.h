#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "sim/device_node.h"

namespace sim {

// A device node with fault injection: it can refuse to open, fail chosen
// requests, interrupt them with EINTR, or disappear altogether (every call
// then fails with ENODEV, as for an unplugged device).
class SimulatedNode : public DeviceNode {
public:
    explicit SimulatedNode(dev_t number) : DeviceNode(number) {}

    int open(int flags) final;
    int ioctl(int fd, unsigned long request, void *argument) final;

    // open() fails with `error` until cleared with 0.
    void failOpen(int error);
    // After `after` further calls succeed, `request` fails with `error`
    // `times` calls (negative: always).
    void failIoctl(unsigned long request, int error, int times = -1, int after = 0);
    // `request` is interrupted (EINTR) the next `times` calls, then runs.
    void interruptIoctl(unsigned long request, int times);
    void clearFaults();
    // The device is gone: open and every request fail with ENODEV.
    virtual void disconnect();
    bool isConnected() const;

protected:
    // Runs a request that passed fault injection.
    virtual int handleIoctl(int fd, unsigned long request, void *argument) = 0;
    // Makes the descriptor of a successful open; the default is an eventfd.
    virtual int openDescriptor(int flags);

private:
    struct Fault {
        int error;
        int remaining; // negative: unlimited
        int passing;   // calls still let through before the fault strikes
    };
    // The errno an injected fault imposes on this call, or none.
    std::optional<int> injectedError(unsigned long request);

    mutable std::mutex faultMutex_;
    int openError_ = 0;
    bool connected_ = true;
    std::map<unsigned long, Fault> faults_;
};

// A node that answers nothing (ENOTTY): stands in where no driver is
// simulated.
class InertNode final : public SimulatedNode {
public:
    using SimulatedNode::SimulatedNode;

protected:
    int handleIoctl(int, unsigned long, void *) override;
};

} // namespace sim
