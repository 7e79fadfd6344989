#include "camera_device/interface_factory.h"

#include "camera_device/interface.h"

InterfaceFactory CameraInterfaceFactory()
{
    return [](std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem) -> std::shared_ptr<IInterface> {
        return std::make_shared<Interface>(std::move(interfaceInfo), hSystem,
                                           GenTLProducer::CreateCameraDeviceManager());
    };
}
