#include "capture/discovery/camera.h"

#include <stdexcept>

#include "logging/device_log.h"
#include "capture/exception.h"

namespace GenTLProducer {

Camera::Camera(std::shared_ptr<PlatformPipelineHandler> handler, const CameraDeviceDescription &description,
               ModuleFactory moduleFactory, GrabberFactory grabberFactory)
    : moduleFactory_(std::move(moduleFactory)), grabberFactory_(std::move(grabberFactory)),
      handler_(std::move(handler)), description_(description)
{
}

Camera::~Camera()
{
    CameraClose();
    grabber_.reset();
    handler_.reset();
}

int32_t Camera::CameraOpen()
{
    // A camera node is driven by one module at a time: whatever an earlier
    // open left is released before the new module is made.
    ReleaseModuleAndGrabber();
    try {
        OpenModuleAndGrabber();
    } catch (const std::runtime_error &error) {
        const DeviceLog log(CoreLogger, description_.cameraDevicePath);
        log(LogLevel::Warning, [&](std::ostream &out) { out << "Failed to open camera: " << error.what(); });
        return kOpenFailed;
    }
    return 0;
}

void Camera::OpenModuleAndGrabber()
{
    handler_->PrepareCaptureDevice(description_.captureDevicePath);
    const PlatformPipelineQuirks quirks = handler_->GetQuirks();
    // Made aside and taken over only when everything succeeded, so that a
    // failed open keeps no half-made module.
    std::unique_ptr<ICameraModule> module = moduleFactory_(description_.cameraDevicePath, quirks);
    if (!module)
        throw InternalError("The camera module factory made no module for " + description_.cameraDevicePath);
    std::unique_ptr<IStreamGrabber> grabber = grabberFactory_(description_.captureDevicePath, module.get(), quirks);
    if (!grabber)
        throw InternalError("The stream grabber factory made no grabber for " + description_.captureDevicePath);
    module->RegisterCallback(this);
    grabber_ = std::move(grabber);
    module_ = std::move(module);
}

void Camera::CameraClose()
{
    if (!module_)
        return;
    module_->UnregisterCallback();
    module_.reset();
}

void Camera::ReleaseModuleAndGrabber()
{
    CameraClose();
    grabber_.reset();
}

void Camera::SetSurpriseRemovalListener(ISurpriseRemoval *listener)
{
    surpriseRemovalListener_.store(listener, std::memory_order_release);
}

void Camera::ClearSurpriseRemovalListener()
{
    surpriseRemovalListener_.store(nullptr, std::memory_order_release);
}

void Camera::OnDeviceReset()
{
    if (ISurpriseRemoval *listener = surpriseRemovalListener_.load(std::memory_order_acquire))
        listener->OnSurpriseRemoval();
}

} // namespace GenTLProducer
