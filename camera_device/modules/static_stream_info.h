#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gentl/framework/i_enumeration_info.h"

// The record of a data stream that a device publishes: its ID, its TL type
// text and its TL type value.
class CDefaultStaticStreamInfo final : public IEnumerationInfo {
public:
    CDefaultStaticStreamInfo(std::string id, std::string tlType, int32_t tlTypeValue);

    // STREAM_INFO_ID and STREAM_INFO_TLTYPE.
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    // MODULE_PRIVATE_INFO_TL_TYPE_VALUE.
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string id_;
    std::string tlType_;
    int32_t tlTypeValue_;
};
