#include "capture/discovery/create_stream_grabber.h"

#include "capture/grabber/stream_grabber.h"
#include "capture/v4l2/video_device.h"

namespace GenTLProducer {

std::shared_ptr<IImageProcessing> ImageProcessingOf(ICameraModule *module)
{
    std::shared_ptr<IImageProcessing> processing = module != nullptr ? module->GetImageProcessing() : nullptr;
    if (!processing)
        processing = std::make_shared<CopyProcessing>();
    return processing;
}

std::unique_ptr<IStreamGrabber> CreateStreamGrabber(const std::string &captureDevicePath, ICameraModule *module,
                                                    PlatformPipelineQuirks quirks)
{
    const V4L2::BufferTypeSelector selector = quirks.forceSinglePlanar != 0
                                                  ? V4L2::BufferTypeSelector(V4L2::SinglePlanarBufferTypeSelector)
                                                  : V4L2::BufferTypeSelector(V4L2::StandardBufferTypeSelector);
    V4lX::VideoDeviceFactory deviceFactory =
        [selector](const std::string &path) -> std::unique_ptr<V4L2::IVideoDevice> {
        return V4L2::OpenVideoDevice(path, selector);
    };
    auto grabber = std::make_unique<V4lX::StreamGrabber>(captureDevicePath, std::move(deviceFactory));
    grabber->SetImageProcessing(ImageProcessingOf(module));
    return grabber;
}

} // namespace GenTLProducer
