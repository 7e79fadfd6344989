#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/discovery/camera_device_description.h"
#include "gentl/framework/device_info.h"

// The device information of one camera, made from what discovery found.
class CDeviceInfoMCM final : public CDefaultDeviceInfo {
public:
    // `duplicateNumber` tells apart cameras whose descriptions give the same
    // ID: the first keeps the plain ID, the n-th (n > 1) gets " #n" appended.
    explicit CDeviceInfoMCM(const CameraDeviceDescription &description, uint32_t duplicateNumber = 1);

    std::shared_ptr<IEnumerationInfo> Clone() const override;

    const CameraDeviceDescription &GetDescription() const { return description_; }

    // The text after the first ':' of the driver's serial number text, or the
    // whole text when it has none.
    static std::string SerialNumberOf(const CameraDeviceDescription &description);
    // The ID of the record made with the same arguments. A plain ID always
    // ends in ')', so it never equals a numbered one.
    static std::string IDOf(const CameraDeviceDescription &description, uint32_t duplicateNumber = 1);

private:
    CameraDeviceDescription description_;
};
