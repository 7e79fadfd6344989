#pragma once

#include "camera_mcu/driver_interface.h"

namespace mcm {

// One access method of the camera driver. The three queries return 0, -EINVAL
// for a null argument, minus errno when the request failed, or -EPIPE for a
// device-information record of the wrong kind. Register transfers of at most
// 256 bytes throw std::runtime_error on failure.
struct CameraDriverCallbacks {
    int (*version)(int fd, unsigned short *major, unsigned short *minor) = nullptr;
    int (*csiInformation)(int fd, veltra_csi_information *information) = nullptr;
    int (*deviceInformation)(int fd, veltra_device_information *information) = nullptr;
    void (*read)(int fd, unsigned short address, void *buffer, long length) = nullptr;
    void (*write)(int fd, unsigned short address, const void *buffer, long length) = nullptr;
};

// The driver's native requests.
extern const CameraDriverCallbacks NativeIoctlDriverCallbacks;
// The driver's private V4L2 controls.
extern const CameraDriverCallbacks ExtControlDriverCallbacks;

} // namespace mcm
