#pragma once

#include <memory>
#include <string>

#include "camera_mcu/abrm_device.h"
#include "capture/camera_module_interface.h"
#include "capture/feature_not_implemented.h"

namespace testing_support {

// A camera module that supplies only what every module must, doing nothing;
// test modules override what they observe.
class NeutralCameraModule : public ICameraModule {
public:
    void Initialize() override {}
    std::unique_ptr<mcm::AbrmDevice> CreateAbrmDevice() override { return nullptr; }
    std::string GetMcuFirmwareVersion() override { return {}; }
    void SetWidth(uint32_t) override {}
    void SetHeight(uint32_t) override {}
    void SetOffsetX(uint32_t) override {}
    void SetOffsetY(uint32_t) override {}
    void SetPixelFormat(uint32_t) override {}
    void SetExposureTime_us(uint32_t) override {}
    void SetGainFactor(double) override {}
    IFocusFeature &GetFocusFeature() override { throw FeatureNotImplemented("FocusFeature not implemented"); }
    void SetTestPattern(int32_t) override {}
    void AcquisitionStart() override {}
    void AcquisitionStop() override {}
    void DeviceReset() override {}
    void RegisterCallback(IModuleEvent *) override {}
    void UnregisterCallback() override {}
};

} // namespace testing_support
