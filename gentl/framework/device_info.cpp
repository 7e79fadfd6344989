/*
 * Holds the fixed texts and values of one device and answers the public and private device
 * information commands from them, leaving sizing and tracing to the shared reply helpers. Two
 * static helpers build the ID and display-name texts from vendor, model, serial number and
 * user-defined name.
 */
#include "gentl/framework/device_info.h"

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

// Each argument is taken by value and moved into its member, so a temporary passed in is not
// copied twice.
CDefaultDeviceInfo::CDefaultDeviceInfo(std::string id, std::string vendor, std::string model, std::string tlType,
                                       std::string displayName, int32_t accessStatus, int32_t tlTypeValue,
                                       std::string product, std::string manufacturer, std::string serialNumber,
                                       std::string version, std::string userDefinedName)
    : id_(std::move(id)), vendor_(std::move(vendor)), model_(std::move(model)), tlType_(std::move(tlType)),
      displayName_(std::move(displayName)), accessStatus_(accessStatus), tlTypeValue_(tlTypeValue),
      product_(std::move(product)), manufacturer_(std::move(manufacturer)), serialNumber_(std::move(serialNumber)),
      version_(std::move(version)), userDefinedName_(std::move(userDefinedName))
{
}

int32_t CDefaultDeviceInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    // Each known command answers from a stored member with its GenTL data type; serial number and
    // version answer the same text here as through their private commands.
    switch (iInfoCmd) {
    case DEVICE_INFO_ID:
        return ReplyString("DEVICE_INFO_ID", id_, piType, pBuffer, piSize);
    case DEVICE_INFO_VENDOR:
        return ReplyString("DEVICE_INFO_VENDOR", vendor_, piType, pBuffer, piSize);
    case DEVICE_INFO_MODEL:
        return ReplyString("DEVICE_INFO_MODEL", model_, piType, pBuffer, piSize);
    case DEVICE_INFO_TLTYPE:
        return ReplyString("DEVICE_INFO_TLTYPE", tlType_, piType, pBuffer, piSize);
    case DEVICE_INFO_DISPLAYNAME:
        return ReplyString("DEVICE_INFO_DISPLAYNAME", displayName_, piType, pBuffer, piSize);
    case DEVICE_INFO_ACCESS_STATUS:
        return ReplyInt32("DEVICE_INFO_ACCESS_STATUS", accessStatus_, piType, pBuffer, piSize);
    case DEVICE_INFO_USER_DEFINED_NAME:
        return ReplyString("DEVICE_INFO_USER_DEFINED_NAME", userDefinedName_, piType, pBuffer, piSize);
    case DEVICE_INFO_SERIAL_NUMBER:
        return ReplyString("DEVICE_INFO_SERIAL_NUMBER", serialNumber_, piType, pBuffer, piSize);
    case DEVICE_INFO_VERSION:
        return ReplyString("DEVICE_INFO_VERSION", version_, piType, pBuffer, piSize);
    // Returns the not-implemented status directly, so unlike the default case it leaves *piType
    // and *piSize as the caller set them.
    case DEVICE_INFO_TIMESTAMP_FREQUENCY:
        return GC_ERR_NOT_IMPLEMENTED;
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

// Producer-specific commands; MODULE_PRIVATE_INFO_TL_TYPE_VALUE is the one GetTLTypeValue reads
// back as INFO_DATATYPE_INT32.
int32_t CDefaultDeviceInfo::GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case DEVICE_PRIVATE_INFO_PRODUCT:
        return ReplyString("DEVICE_PRIVATE_INFO_PRODUCT", product_, piType, pBuffer, piSize);
    case DEVICE_PRIVATE_INFO_MANUFACTURER:
        return ReplyString("DEVICE_PRIVATE_INFO_MANUFACTURER", manufacturer_, piType, pBuffer, piSize);
    case DEVICE_PRIVATE_INFO_SERIAL_NUMBER:
        return ReplyString("DEVICE_PRIVATE_INFO_SERIAL_NUMBER", serialNumber_, piType, pBuffer, piSize);
    case DEVICE_PRIVATE_INFO_VERSION:
        return ReplyString("DEVICE_PRIVATE_INFO_VERSION", version_, piType, pBuffer, piSize);
    case MODULE_PRIVATE_INFO_TL_TYPE_VALUE:
        return ReplyInt32("MODULE_PRIVATE_INFO_TL_TYPE_VALUE", tlTypeValue_, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

// The pointer stays valid only while the record lives and id_ is unchanged; FindModuleListEntry
// compares it with strcmp.
const char *CDefaultDeviceInfo::GetID()
{
    return id_.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultDeviceInfo::Clone() const
{
    return std::make_shared<CDefaultDeviceInfo>(*this);
}

std::string CDefaultDeviceInfo::ComposeID(const std::string &vendor, const std::string &model,
                                          const std::string &serialNumber)
{
    // For example vendor "V", model "M" and serial "7" give "V M (7)"; empty parts still leave
    // their separators.
    return vendor + " " + model + " (" + serialNumber + ")";
}

std::string CDefaultDeviceInfo::ComposeDisplayName(const std::string &userDefinedName, const std::string &model,
                                                   const std::string &serialNumber)
{
    // An empty or all-blank name falls back, so a blank and a tab with model "M" and serial "7"
    // give "M (7)"; any other name is returned untrimmed, leading blanks included.
    if (userDefinedName.find_first_not_of(" \t") != std::string::npos)
        return userDefinedName;
    return model + " (" + serialNumber + ")";
}
