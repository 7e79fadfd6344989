/*
 * Answers the interface information commands from three stored texts and the private TL type
 * value, with sizing and tracing left to the shared reply helpers; Clone copies the whole record.
 */
#include "gentl/framework/interface_info.h"

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

CDefaultInterfaceInfo::CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName,
                                             int32_t tlTypeValue)
    : id_(std::move(id)), tlType_(std::move(tlType)), displayName_(std::move(displayName)), tlTypeValue_(tlTypeValue)
{
}

int32_t CDefaultInterfaceInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case INTERFACE_INFO_ID:
        return ReplyString("INTERFACE_INFO_ID", id_, piType, pBuffer, piSize);
    case INTERFACE_INFO_DISPLAYNAME:
        return ReplyString("INTERFACE_INFO_DISPLAYNAME", displayName_, piType, pBuffer, piSize);
    case INTERFACE_INFO_TLTYPE:
        return ReplyString("INTERFACE_INFO_TLTYPE", tlType_, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

// The only private command answered; any other gets type unknown, size 0 and the not-implemented
// status.
int32_t CDefaultInterfaceInfo::GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return ReplyInt32("MODULE_PRIVATE_INFO_TL_TYPE_VALUE", tlTypeValue_, piType, pBuffer, piSize);
    return ReplyNotImplemented(piType, piSize);
}

// Valid only while the record lives; FindModuleListEntry matches interfaces by this text.
const char *CDefaultInterfaceInfo::GetID()
{
    return id_.c_str();
}

// A member-wise copy, so the clone answers the same commands independently of this record.
std::shared_ptr<IEnumerationInfo> CDefaultInterfaceInfo::Clone() const
{
    return std::make_shared<CDefaultInterfaceInfo>(*this);
}
