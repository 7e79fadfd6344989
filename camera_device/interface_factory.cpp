#include "camera_device/interface_factory.h"

#include "camera_device/modules/stream.h"

Device::StreamFactory CameraStreamFactory()
{
    return [](std::shared_ptr<IEnumerationInfo> streamInfo, void *hDevice, IStreamGrabber *grabber,
              std::shared_ptr<CameraDevicePort> remoteDevicePort) -> std::shared_ptr<IModule> {
        return std::make_shared<Stream>(std::move(streamInfo), hDevice, grabber, std::move(remoteDevicePort));
    };
}

Interface::DeviceModuleFactory CameraDeviceModuleFactory(Device::StreamFactory streamFactory)
{
    return [streamFactory = std::move(streamFactory)](std::shared_ptr<GenTLProducer::Camera> camera,
                                                      std::shared_ptr<IEnumerationInfo> deviceInfo, void *hInterface,
                                                      int32_t openFlags) -> std::shared_ptr<IDevice> {
        return std::make_shared<Device>(std::move(camera), std::move(deviceInfo), hInterface, openFlags, streamFactory);
    };
}

InterfaceFactory CameraInterfaceFactory(Interface::DeviceModuleFactory deviceModuleFactory)
{
    return [deviceModuleFactory = std::move(deviceModuleFactory)](std::shared_ptr<IEnumerationInfo> interfaceInfo,
                                                                  void *hSystem) -> std::shared_ptr<IInterface> {
        return std::make_shared<Interface>(std::move(interfaceInfo), hSystem,
                                           GenTLProducer::CreateCameraDeviceManager(), deviceModuleFactory);
    };
}
