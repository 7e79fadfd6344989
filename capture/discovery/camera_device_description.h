#pragma once

#include <string>

#include "camera_mcu/camera_driver.h"

// One usable camera found by discovery: the camera driver's device
// information and the two device nodes of the camera.
struct CameraDeviceDescription : mcm::DeviceInformation {
    std::string captureDevicePath;
    std::string cameraDevicePath;

    static CameraDeviceDescription FromDeviceInformation(const mcm::DeviceInformation &information,
                                                         std::string captureDevicePath, std::string cameraDevicePath)
    {
        return {information, std::move(captureDevicePath), std::move(cameraDevicePath)};
    }
};
