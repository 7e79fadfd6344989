// Linked whole into the producer library: when the library loads, system
// modules start making the camera device's interface. Nothing touches a
// device here.

#include "camera_device/interface_factory.h"

namespace {

struct InstallCameraInterfaceFactory {
    InstallCameraInterfaceFactory() { SetDefaultInterfaceFactory(CameraInterfaceFactory()); }
};

const InstallCameraInterfaceFactory installCameraInterfaceFactory;

} // namespace
