#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/camera_module_interface.h"
#include "capture/pipeline/platform_pipeline_handler.h"

namespace GenTLProducer {

// Makes and initialises the camera module of a camera device node.
using CameraModuleFactory =
    std::function<std::unique_ptr<ICameraModule>(const std::string &cameraDevicePath, PlatformPipelineQuirks quirks)>;

// The camera module of the camera at `cameraDevicePath`, made by the
// installed factory. Throws std::runtime_error when it cannot be made, also
// when no factory is installed.
std::unique_ptr<ICameraModule> OpenInstalledCameraModule(const std::string &cameraDevicePath,
                                                         PlatformPipelineQuirks quirks);

// Installs the factory behind OpenInstalledCameraModule (the camera module, or a test's
// fake). Install it before cameras are opened; an empty one uninstalls.
void SetCameraModuleFactory(CameraModuleFactory factory);

} // namespace GenTLProducer
