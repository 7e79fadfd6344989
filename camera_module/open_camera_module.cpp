#include "camera_module/open_camera_module.h"

#include "camera_mcu/camera_driver.h"
#include "camera_mcu/mcm_device.h"
#include "camera_mcu/veltra_camera_driver_bridge.h"
#include "camera_module/camera_module_ap1302.h"
#include "camera_module/trigger_feature.h"

namespace GenTLProducer {

std::unique_ptr<ICameraModule> openCameraModule(const std::string &cameraDevicePath, PlatformPipelineQuirks quirks,
                                                SyntheticImageUpload syntheticImageUpload)
{
    auto driver = std::make_unique<mcm::CameraDriver>(cameraDevicePath);
    const mcm::CsiConfiguration csi = driver->getCsiConfiguration();
    auto bridge =
        std::make_shared<mcm::VeltraCameraDriverBridge>(std::shared_ptr<mcm::CameraDriver>(std::move(driver)));
    auto microcontroller = std::make_shared<mcm::McmDevice>(std::move(bridge));

    CameraModuleOptions options;
    options.device = cameraDevicePath;
    options.withFocusFeature = false;
    options.triggerFeatureFactory = [cameraDevicePath](IspSensor &isp) {
        return CreateTriggerFeature(isp, cameraDevicePath);
    };
    options.convertYuv420 = quirks.convertYuv420 != 0;
    options.syntheticImageUpload = syntheticImageUpload;
    std::unique_ptr<ICameraModule> module =
        std::make_unique<CameraModuleAP1302>(std::move(microcontroller), csi, options);
    module->Initialize();
    return module;
}

} // namespace GenTLProducer

std::unique_ptr<ITriggerFeature> CreateTriggerFeature(IspSensor &isp, const std::string &device)
{
    return std::make_unique<TriggerFeature>(isp, systemWaitClock(), device);
}
