#include "camera_device/device_info_mcm.h"

namespace {

constexpr const char *kDeviceTLType = "Custom";
// "Custom" in the DeviceType enumeration of the interface document.
constexpr int32_t kDeviceTLTypeValue = 5;
constexpr const char *kUnknownVersion = "Unknown";
constexpr const char *kProductName = "Tavi XELO MIPI";
constexpr int32_t kAccessStatusUnknown = 0;

// The user-defined name when it holds more than blanks and tabs, otherwise
// the model, each followed by the serial number in parentheses.
std::string DisplayNameOf(const CameraDeviceDescription &description, const std::string &serial)
{
    const bool named = description.userDefinedName.find_first_not_of(" \t") != std::string::npos;
    return (named ? description.userDefinedName : description.modelName) + " (" + serial + ")";
}

CDefaultDeviceInfo MakeDeviceInfo(const CameraDeviceDescription &description, uint32_t duplicateNumber)
{
    const std::string serial = CDeviceInfoMCM::SerialNumberOf(description);
    return CDefaultDeviceInfo(CDeviceInfoMCM::IDOf(description, duplicateNumber), description.vendorName,
                              description.modelName, kDeviceTLType, DisplayNameOf(description, serial),
                              kAccessStatusUnknown, kDeviceTLTypeValue, kProductName, description.manufacturerInfo,
                              serial, kUnknownVersion, description.userDefinedName);
}

} // namespace

CDeviceInfoMCM::CDeviceInfoMCM(const CameraDeviceDescription &description, uint32_t duplicateNumber)
    : CDefaultDeviceInfo(MakeDeviceInfo(description, duplicateNumber)), description_(description)
{
}

std::shared_ptr<IEnumerationInfo> CDeviceInfoMCM::Clone() const
{
    return std::make_shared<CDeviceInfoMCM>(*this);
}

std::string CDeviceInfoMCM::SerialNumberOf(const CameraDeviceDescription &description)
{
    const std::string &text = description.serialNumber;
    const size_t colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

std::string CDeviceInfoMCM::IDOf(const CameraDeviceDescription &description, uint32_t duplicateNumber)
{
    std::string id = ComposeID(description.vendorName, description.modelName, SerialNumberOf(description));
    if (duplicateNumber > 1)
        id += " #" + std::to_string(duplicateNumber);
    return id;
}
