#pragma once

#include <memory>
#include <string>

#include "camera_module/camera_module_hooks.h"
#include "capture/camera_module_interface.h"
#include "capture/pipeline/platform_pipeline_handler.h"

class IspSensor;

namespace GenTLProducer {

// The camera-module factory of discovery: opens the camera driver at
// `cameraDevicePath`, reads the CSI link from it, connects to the camera's
// microcontroller and returns the camera module, initialised: its ISP runs
// the firmware and stands stalled in its start state. The module converts
// YUV 4:2:0 frames when the quirks ask for it, and has no focus feature.
// `syntheticImageUpload` is the library's choice: whether a cold ISP may be
// given the embedded image when that is the synthetic one.
//
// Keeps nothing between calls: each module owns its own chain down to the
// driver, which closes the device node when the module is deleted. Every
// failure is an exception, after everything built so far is released.
std::unique_ptr<ICameraModule> openCameraModule(const std::string &cameraDevicePath, PlatformPipelineQuirks quirks,
                                                SyntheticImageUpload syntheticImageUpload);

} // namespace GenTLProducer

// The trigger feature of the modules openCameraModule makes, over their ISP;
// its lines name `device`.
std::unique_ptr<ITriggerFeature> CreateTriggerFeature(IspSensor &isp, const std::string &device = {});
