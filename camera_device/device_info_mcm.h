#pragma once

#include <memory>
#include <string>

#include "capture/discovery/camera_device_description.h"
#include "gentl/framework/device_info.h"

// The device information of one camera, made from what discovery found.
class CDeviceInfoMCM final : public CDefaultDeviceInfo {
public:
    explicit CDeviceInfoMCM(const CameraDeviceDescription &description);

    std::shared_ptr<IEnumerationInfo> Clone() const override;

    const CameraDeviceDescription &GetDescription() const { return description_; }

    // The text after the first ':' of the driver's serial number text, or the
    // whole text when it has none.
    static std::string SerialNumberOf(const CameraDeviceDescription &description);

private:
    CameraDeviceDescription description_;
};
