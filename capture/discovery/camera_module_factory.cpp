#include "capture/discovery/camera_module_factory.h"

#include "capture/exception.h"
#include "platform/never_destroyed.h"

namespace GenTLProducer {
namespace {

CameraModuleFactory &InstalledCameraModuleFactory()
{
    static platform::NeverDestroyed<CameraModuleFactory> factory;
    return factory.get();
}

} // namespace

std::unique_ptr<ICameraModule> OpenInstalledCameraModule(const std::string &cameraDevicePath,
                                                         PlatformPipelineQuirks quirks)
{
    const CameraModuleFactory &factory = InstalledCameraModuleFactory();
    if (!factory)
        throw Exception("No camera module is available for " + cameraDevicePath);
    return factory(cameraDevicePath, quirks);
}

void SetCameraModuleFactory(CameraModuleFactory factory)
{
    InstalledCameraModuleFactory() = std::move(factory);
}

} // namespace GenTLProducer
