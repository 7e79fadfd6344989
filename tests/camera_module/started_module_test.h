#pragma once

#include <memory>

#include "camera_module/camera_module_ap1302.h"
#include "camera_module/firmware/isp_firmware.h"
#include "camera_module/open_camera_module.h"
#include "tests/camera_module/simulated_isp_test.h"

namespace camera_module_test {

// A camera module, with the trigger feature the product gives it, started on
// a simulated ISP that already runs the firmware; the ISP's journal and the
// log are cleared after the start-up.
class StartedModuleTest : public SimulatedIspTest {
protected:
    void SetUp() override
    {
        model_.bootWith(IspFirmware::getFirmware().GetImage());
        CameraModuleOptions options;
        options.withFocusFeature = withFocusFeature_;
        options.triggerFeatureFactory = [](IspSensor &isp) { return CreateTriggerFeature(isp); };
        module_ = std::make_unique<CameraModuleAP1302>(bench_.microcontroller(), bench_.csi(), options, clock_);
        module_->Initialize();
        model_.clearJournal();
        log_.clear();
    }

    // Set by a derived fixture's constructor to build the module with one.
    bool withFocusFeature_ = false;
    std::unique_ptr<CameraModuleAP1302> module_;
};

} // namespace camera_module_test
