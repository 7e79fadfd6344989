#pragma once

#include <memory>
#include <string>

#include "gentl/framework/i_enumeration_info.h"

// The information of a module port (PORT_INFO_*). Its ID selects the
// document the port serves.
class CDefaultPortInfo : public IEnumerationInfo {
public:
    static constexpr int32_t kLittleEndian = 0;
    static constexpr int32_t kBigEndian = 1;

    struct Texts {
        std::string id;
        std::string module;
        std::string portName;
        std::string vendor;
        std::string model;
        std::string version;
        std::string tlType;
        std::string displayName;
    };

    CDefaultPortInfo(int32_t endianness, Texts texts);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    // No private commands: -1003, type and size untouched.
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    int32_t endianness_;
    Texts texts_;
};
