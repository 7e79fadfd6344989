/*
 * Declares the record for one interface: its ID, TL type text and display name answered as
 * INTERFACE_INFO_* texts, plus the TL type value as a private command.
 */
#pragma once

#include <memory>
#include <string>

#include "gentl/framework/i_enumeration_info.h"

// One interface of the system's list (INTERFACE_INFO_*).
class CDefaultInterfaceInfo : public IEnumerationInfo {
public:
    CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName, int32_t tlTypeValue);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id_;
    std::string tlType_;
    std::string displayName_;
    // Set only by the constructor, having no default initializer.
    int32_t tlTypeValue_;
};
