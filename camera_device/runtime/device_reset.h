#pragma once

// Reset of the open device; the DeviceReset register calls it.
class IDeviceReset {
public:
    virtual ~IDeviceReset() = default;
    virtual void Reset() = 0;
};
