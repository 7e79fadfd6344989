#pragma once

// The small interfaces through which the camera module drives its feature
// objects, and the records it hands them or is built from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "camera_module/firmware/ap1302_firmware.h"
#include "capture/camera_module_types.h"

class IspSensor;

// A feature object of the camera module, told about the ISP's life.
class IAP1302CameraFeature {
public:
    virtual ~IAP1302CameraFeature() = default;
    // After a fresh firmware upload; not when the ISP already ran its firmware.
    virtual void OnFirmwareLoaded() {}
    // At every ISP initialisation, after the stall toggles and before the
    // start-up register writes.
    virtual void OnIspInitialized() = 0;
};

class IAcquisitionObserver {
public:
    virtual ~IAcquisitionObserver() = default;
    // Before the ISP's output is switched on.
    virtual void OnAcquisitionStart() = 0;
    // After the ISP's output is switched off.
    virtual void OnAcquisitionStop() = 0;
};

class ITestPatternObserver {
public:
    virtual ~ITestPatternObserver() = default;
    // After the registers a test pattern overrides were saved.
    virtual void PrepareBeforeTestPattern() = 0;
    // After the saved registers and the module's settings were written back.
    virtual void RestoreAfterTestPattern() = 0;
};

// The image region in image pixels.
struct ImageRoi {
    uint32_t width;
    uint32_t height;
    uint32_t offsetX;
    uint32_t offsetY;
};

class IRoiObserver {
public:
    virtual ~IRoiObserver() = default;
    // After the image size or offset changed.
    virtual void SetImageRoi(const ImageRoi &roi) = 0;
};

// The trigger feature as the camera module's trigger slots reach it; the
// arguments are passed on unchanged.
class ITriggerFeature : public IAP1302CameraFeature, public IAcquisitionObserver {
public:
    virtual void ConfigureTrigger(const TriggerConfiguration &configuration) = 0;
    virtual void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &configuration) = 0;
    virtual void ExecuteSoftwareTrigger(TriggerSelector selector) = 0;
};

// How a camera module is built; held only while it is constructed.
struct CameraModuleOptions {
    // The camera's device, which the module's log lines name.
    std::string device;
    bool withFocusFeature = false;
    // Makes the trigger feature over the module's ISP register access.
    std::function<std::unique_ptr<ITriggerFeature>(IspSensor &)> triggerFeatureFactory;
    // Convert the ISP's line-interleaved YUV 4:2:0 frames into NV12.
    bool convertYuv420 = false;
    // Whether a cold ISP gets the embedded image when that is the synthetic one.
    SyntheticImageUpload syntheticImageUpload = SyntheticImageUpload::Refused;
};
