#include "isp_registers/isp_sensor.h"

#include "camera_mcu/bus_device.h"

#include <utility>

IspSensor::IspSensor(std::unique_ptr<mcm::BusDevice> busDevice) : busDevice_(std::move(busDevice)) {}

IspSensor::~IspSensor() = default;

mcm::BusDevice &IspSensor::busDevice()
{
    return *busDevice_;
}
