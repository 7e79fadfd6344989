#pragma once

#include <memory>
#include <mutex>

#include "camera_mcu/mcm_bridge.h"

namespace mcm {

class CameraDriver;

// The bridge over the camera kernel driver; keeps the driver handle alive.
class VeltraCameraDriverBridge : public IMcmBridge {
public:
    explicit VeltraCameraDriverBridge(std::shared_ptr<CameraDriver> driver);

    void write(uint16_t address, const void *data, int64_t length) override;
    void read(uint16_t address, void *data, int64_t length) override;
    void lock() override;
    void unlock() override;

private:
    std::shared_ptr<CameraDriver> driver_;
    std::mutex mutex_;
};

} // namespace mcm
