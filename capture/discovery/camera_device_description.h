#pragma once

#include <cstdint>
#include <string>

#include "camera_mcu/camera_driver.h"

// One usable camera found by discovery: the camera driver's device
// information and the two device nodes of the camera.
struct CameraDeviceDescription {
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    std::string vendorName;
    std::string modelName;
    std::string familyName;
    std::string deviceVersion;
    std::string manufacturerInfo;
    std::string serialNumber;
    std::string userDefinedName;
    std::string captureDevicePath;
    std::string cameraDevicePath;

    static CameraDeviceDescription FromDeviceInformation(const mcm::DeviceInformation &information,
                                                         std::string captureDevicePath,
                                                         std::string cameraDevicePath)
    {
        return {information.versionMajor,
                information.versionMinor,
                information.vendorName,
                information.modelName,
                information.familyName,
                information.deviceVersion,
                information.manufacturerInfo,
                information.serialNumber,
                information.userDefinedName,
                std::move(captureDevicePath),
                std::move(cameraDevicePath)};
    }
};
