#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" {
#include <arv.h>
}

namespace genicam_test {

// One access to a GenTL port: reads or writes `*size` bytes at `address`,
// returns the GenTL status (0, GC_ERR_SUCCESS, when it succeeds).
using PortAccess = std::function<int32_t(bool write, uint64_t address, void *buffer, size_t *size)>;

// An aravis device whose memory and registers are a GenTL port, for aravis's
// GenICam parser to evaluate a port's document over.
class PortDevice {
public:
    explicit PortDevice(PortAccess access);
    ~PortDevice();
    PortDevice(const PortDevice &) = delete;
    PortDevice &operator=(const PortDevice &) = delete;

    ArvDevice *device() const { return device_; }

    // Forwards one access of the device to the port; false with `error` set
    // when the port fails.
    bool Access(uint64_t address, uint32_t size, void *buffer, GError **error, bool write) const;

private:
    PortAccess access_;
    ArvDevice *device_ = nullptr;
};

} // namespace genicam_test
