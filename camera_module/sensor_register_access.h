#pragma once

#include <cstdint>
#include <string>

#include "camera_module/camera_module_log.h"

#include "camera_module/wait_clock.h"

class IspSensor;

// The image sensor's 16-bit registers, reached through the ISP's DMA engine
// (the sensor is on the ISP's sensor interface, not on the microcontroller's
// bus), and the sensor's streaming bit. Runs on its caller's thread; its
// callers serialise it.
class SensorRegisterAccess : private camera_module_log::DeviceLogging {
public:
    // `isp` is not owned and must outlive this object.
    // Its lines name `device`.
    explicit SensorRegisterAccess(IspSensor *isp, WaitClock &clock = systemWaitClock(), std::string device = {});

    // True as soon as the DMA engine is idle; false after 100 polls 10 ms apart.
    bool WaitForDmaIdle();
    // Throw std::runtime_error when the DMA engine does not become idle.
    std::uint16_t ReadSensorReg(std::uint16_t address);
    void WriteSensorReg(std::uint16_t address, std::uint16_t value);
    // Brings bit 2 of sensor register 0x301A to the wanted state; writes only
    // when it differs.
    void SetSensorStreaming(bool on);

private:
    struct SensorInterface {
        std::uint16_t word;     // PRIMARY_SENSOR_SIP
        std::uint32_t dataSize; // bytes per sensor register
    };
    SensorInterface ReadSensorInterface(const char *operation);
    void WaitForDmaIdleOrThrow(const char *operation, std::uint16_t address, int timeout, const char *failure);

    IspSensor *isp_;
    WaitClock &clock_;
};
