#pragma once

#include <memory>
#include <string>

#include "gentl/framework/i_enumeration_info.h"

// One device of an interface's list (DEVICE_INFO_* and the producer's private
// device commands). The camera's records derive from it.
class CDefaultDeviceInfo : public IEnumerationInfo {
public:
    CDefaultDeviceInfo() = default;
    CDefaultDeviceInfo(std::string id, std::string vendor, std::string model, std::string tlType,
                       std::string displayName, int32_t accessStatus, int32_t tlTypeValue, std::string product,
                       std::string manufacturer, std::string serialNumber, std::string version,
                       std::string userDefinedName);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

    // vendor + " " + model + " (" + serial number + ")"
    static std::string ComposeID(const std::string &vendor, const std::string &model, const std::string &serialNumber);
    // The user-defined name when it holds more than blanks and tabs,
    // otherwise model + " (" + serial number + ")".
    static std::string ComposeDisplayName(const std::string &userDefinedName, const std::string &model,
                                          const std::string &serialNumber);

private:
    std::string id_;
    std::string vendor_;
    std::string model_;
    std::string tlType_;
    std::string displayName_;
    int32_t accessStatus_ = 0;
    int32_t tlTypeValue_ = 0;
    std::string product_;
    std::string manufacturer_;
    std::string serialNumber_;
    std::string version_;
    std::string userDefinedName_;
};
