#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_mcu/camera_driver.h"
#include "capture/discovery/camera.h"
#include "capture/discovery/camera_device_description.h"
#include "capture/pipeline/platform_pipeline_handler_factory.h"
#include "capture/v4l2/device_enumeration.h"

namespace GenTLProducer {

// The usable cameras of the board: discovery fills the list once, the
// interface module hands out copies and releases them when it closes.
//
// No lock of its own: the interface module serialises every call.
class CameraDeviceManager {
public:
    using CameraInfoReader = std::function<mcm::DeviceInformation(const std::string &cameraDevicePath)>;
    using CameraFactory = std::function<std::shared_ptr<Camera>(std::shared_ptr<PlatformPipelineHandler>,
                                                                const CameraDeviceDescription &)>;

    CameraDeviceManager(V4L2::Enumerator enumerator, std::vector<PlatformPipelineHandlerCreator> creators,
                        CameraInfoReader cameraInfoReader, CameraFactory cameraFactory);

    // Asks every board handler for camera candidates (the generic handler only
    // when none of them reported any) and keeps those of the supported model.
    // A camera node already kept is not taken a second time.
    void FindCameraDevices();
    std::vector<std::shared_ptr<Camera>> GetCameras() const { return cameras_; }
    void ReleaseCameras() { cameras_.clear(); }

private:
    // True when the handler reported at least one candidate. A handler that
    // fails is logged and counts as having found none.
    bool TryPipelineHandler(const std::shared_ptr<PlatformPipelineHandler> &handler,
                            const V4L2::EnumerateResult &enumeration);
    // The new handler, or nullptr (logged) when creating it failed.
    static std::shared_ptr<PlatformPipelineHandler> CreateHandler(const PlatformPipelineHandlerCreator &create);
    void AddCameraDevice(const std::string &capturePath, const std::string &cameraPath,
                         const std::shared_ptr<PlatformPipelineHandler> &handler);
    // The kept camera driving the node at `cameraPath`, or nullptr.
    std::shared_ptr<Camera> CameraOnNode(const std::string &cameraPath) const;

    V4L2::Enumerator enumerator_;
    std::vector<PlatformPipelineHandlerCreator> creators_;
    CameraInfoReader cameraInfoReader_;
    CameraFactory cameraFactory_;
    std::vector<std::shared_ptr<Camera>> cameras_;
};

// The manager of the product: the seven board handlers, the V4L2 device
// enumeration, the camera driver's device information, and cameras that open
// with OpenInstalledCameraModule and CreateStreamGrabber.
std::unique_ptr<CameraDeviceManager> CreateCameraDeviceManager();

} // namespace GenTLProducer
