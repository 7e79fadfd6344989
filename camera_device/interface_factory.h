#pragma once

#include "camera_device/interface.h"
#include "camera_device/modules/device.h"
#include "gentl/framework/system_mcm.h"

// The data stream factory of the product: the camera device's Stream over the
// camera's stream grabber.
Device::StreamFactory CameraStreamFactory();

// The device module factory of the product: the camera device's Device, whose
// data streams `streamFactory` makes.
Interface::DeviceModuleFactory CameraDeviceModuleFactory(Device::StreamFactory streamFactory);

// The system module's interface factory of the product: the camera device's
// Interface over a camera device manager of the board's cameras, opening
// devices with `deviceModuleFactory`.
InterfaceFactory CameraInterfaceFactory(Interface::DeviceModuleFactory deviceModuleFactory);
