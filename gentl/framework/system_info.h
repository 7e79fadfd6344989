#pragma once

#include <memory>
#include <string>

#include "gentl/framework/i_enumeration_info.h"

// The transport layer's information (TL_INFO_*), made by GCInitLib and kept
// for the library's lifetime.
class CDefaultSystemInfo : public IEnumerationInfo {
public:
    CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version, std::string tlType,
                       int32_t tlTypeValue, std::string displayName);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id_;
    std::string vendor_;
    std::string model_;
    std::string version_;
    std::string tlType_;
    int32_t tlTypeValue_;
    std::string displayName_;
};

// The transport layer's ID derived from the library's file name: a "-" and
// what follows it up to the extension are dropped, so "name-2.1.0.cti"
// gives "name.cti".
std::string ShortenTransportLayerID(const std::string &fileName);

// The producer's transport layer information; its ID is the one every reply
// of the transport layer carries.
std::shared_ptr<IEnumerationInfo> CreateSystemInfo();
