#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/camera_module_interface.h"
#include "capture/discovery/camera_device_description.h"
#include "capture/pipeline/platform_pipeline_handler.h"
#include "capture/stream_grabber_interface.h"

namespace GenTLProducer {

// One usable camera found by discovery. Opening it prepares the capture
// device and makes the camera module and the stream grabber; a device reset
// reported by the module goes on to the surprise-removal listener.
//
// Open, close and the listener setters run on the thread that opens or
// closes the device; OnDeviceReset may arrive on another thread.
class Camera final : public ICameraModule::IModuleEvent {
public:
    // Told when the camera's microcontroller was reset.
    class ISurpriseRemoval {
    public:
        virtual void OnSurpriseRemoval() = 0;
        virtual ~ISurpriseRemoval() = default;
    };

    using ModuleFactory =
        std::function<std::unique_ptr<ICameraModule>(const std::string &cameraDevicePath, PlatformPipelineQuirks)>;
    using GrabberFactory = std::function<std::unique_ptr<IStreamGrabber>(
        const std::string &captureDevicePath, ICameraModule *module, PlatformPipelineQuirks)>;

    static constexpr int32_t kOpenFailed = -14;

    Camera(std::shared_ptr<PlatformPipelineHandler> handler, const CameraDeviceDescription &description,
           ModuleFactory moduleFactory, GrabberFactory grabberFactory);
    ~Camera() override;
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    // 0 when the camera is open, kOpenFailed when opening failed. A failed
    // open leaves the camera closed, with neither module nor grabber.
    int32_t CameraOpen();
    // Unregisters from and deletes the camera module; the grabber stays.
    void CameraClose();

    // The open camera module; nullptr while closed.
    ICameraModule *GetCameraModule() const { return module_.get(); }
    // The grabber of the last open; nullptr before the first open.
    IStreamGrabber *GetStreamGrabber() const { return grabber_.get(); }
    const std::shared_ptr<PlatformPipelineHandler> &GetHandler() const { return handler_; }
    const CameraDeviceDescription &GetDescription() const { return description_; }

    void SetSurpriseRemovalListener(ISurpriseRemoval *listener);
    void ClearSurpriseRemovalListener();

    // ICameraModule::IModuleEvent
    void OnDeviceReset() override;

private:
    void OpenModuleAndGrabber();
    void ReleaseModuleAndGrabber();

    ModuleFactory moduleFactory_;
    GrabberFactory grabberFactory_;
    std::shared_ptr<PlatformPipelineHandler> handler_;
    CameraDeviceDescription description_;
    std::unique_ptr<ICameraModule> module_;
    std::unique_ptr<IStreamGrabber> grabber_;
    std::atomic<ISurpriseRemoval *> surpriseRemovalListener_{nullptr};
};

} // namespace GenTLProducer
