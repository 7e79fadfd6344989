#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "camera_mcu/camera_driver.h"
#include "camera_mcu/mcm_device.h"
#include "camera_mcu/veltra_camera_driver_bridge.h"
#include "isp_registers/isp_sensor.h"
#include "platform/os.h"
#include "sim/camera/camera_driver_node.h"
#include "sim/camera/isp_model.h"
#include "sim/simulated_os.h"

namespace testing_support {

// A time that moves only when told, for the ISP model's clock.
class ManualTime {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TimePoint now() const { return now_; }
    void advance(std::chrono::nanoseconds step) { now_ += step; }
    sim::IspModel::Clock clock()
    {
        return [this] { return now_; };
    }

private:
    TimePoint now_{};
};

// The ISP model on a simulated camera, reached the way the camera module
// reaches it: camera driver, bridge, microcontroller, the bus device of I2C
// address 0x3C and the register API over it.
class SimulatedIsp {
public:
    static constexpr const char *CameraPath = "/dev/veltra-camera0";
    static constexpr uint16_t IspI2cAddress = 0x3C;

    explicit SimulatedIsp(sim::IspModel::Clock clock = &std::chrono::steady_clock::now)
        : model_(std::make_shared<sim::IspModel>(std::move(clock)))
    {
        sim::SimulatedCameraConfig config;
        config.microcontroller = sim::defaultMicrocontrollerConfig(model_);
        camera_ = sim::makeSimulatedCamera(config);
        os_.addDevice(CameraPath, camera_);
        auto driver = std::make_shared<mcm::CameraDriver>(CameraPath);
        csi_ = driver->getCsiConfiguration();
        microcontroller_ = std::make_shared<mcm::McmDevice>(std::make_shared<mcm::VeltraCameraDriverBridge>(driver));
        isp_ = std::make_unique<IspSensor>(microcontroller_->createBusDevice(IspI2cAddress));
        model_->clearJournal();
    }

    sim::IspModel &model() { return *model_; }
    const std::shared_ptr<mcm::McmDevice> &microcontroller() const { return microcontroller_; }
    IspSensor &isp() { return *isp_; }
    mcm::BusDevice &bus() { return isp_->busDevice(); }
    sim::CameraDriverNode &camera() { return *camera_; }
    const mcm::CsiConfiguration &csi() const { return csi_; }

private:
    sim::SimulatedOs os_;
    platform::ScopedOs scopedOs_{os_};
    std::shared_ptr<sim::IspModel> model_;
    std::shared_ptr<sim::CameraDriverNode> camera_;
    mcm::CsiConfiguration csi_;
    std::shared_ptr<mcm::McmDevice> microcontroller_;
    std::unique_ptr<IspSensor> isp_;
};

} // namespace testing_support
