#pragma once

#include <memory>

namespace mcm {

class BusDevice;

// A device on the microcontroller's I2C bus, reset through its section.
class SecondaryDevice {
public:
    // Takes over a bus device whose addresses are offsets within the
    // device's section entry.
    explicit SecondaryDevice(std::unique_ptr<BusDevice> entry);
    ~SecondaryDevice();

    SecondaryDevice(const SecondaryDevice &) = delete;
    SecondaryDevice &operator=(const SecondaryDevice &) = delete;

    bool isResetSupported() const { return resetSupported_; }
    // Throws std::logic_error when the section offers no reset.
    void reset();

private:
    std::unique_ptr<BusDevice> entry_;
    bool resetSupported_ = false;
};

} // namespace mcm
