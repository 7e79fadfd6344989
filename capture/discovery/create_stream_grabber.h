#pragma once

#include <memory>
#include <string>

#include "capture/camera_module_interface.h"
#include "capture/image_processing.h"
#include "capture/pipeline/platform_pipeline_handler.h"
#include "capture/stream_grabber_interface.h"

namespace GenTLProducer {

// A new stream grabber for the capture node, not yet opened; it writes frames
// with the module's image processing (a plain copy when the module has none).
// A nonzero forceSinglePlanar quirk drives the node with single-planar buffers.
std::unique_ptr<IStreamGrabber> CreateStreamGrabber(const std::string &captureDevicePath, ICameraModule *module,
                                                    PlatformPipelineQuirks quirks);

// The module's image processing, or a plain copy when it has none.
std::shared_ptr<IImageProcessing> ImageProcessingOf(ICameraModule *module);

} // namespace GenTLProducer
