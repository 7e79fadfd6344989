#include "camera_mcu/veltra_camera_driver_bridge.h"

#include "camera_mcu/camera_driver.h"

namespace mcm {

VeltraCameraDriverBridge::VeltraCameraDriverBridge(std::shared_ptr<CameraDriver> driver) : driver_(std::move(driver)) {}

void VeltraCameraDriverBridge::write(uint16_t address, const void *data, int64_t length)
{
    driver_->writeRegister(address, data, static_cast<long>(length));
}

void VeltraCameraDriverBridge::read(uint16_t address, void *data, int64_t length)
{
    driver_->readRegister(address, data, static_cast<long>(length));
}

void VeltraCameraDriverBridge::lock()
{
    mutex_.lock();
}

void VeltraCameraDriverBridge::unlock()
{
    mutex_.unlock();
}

} // namespace mcm
