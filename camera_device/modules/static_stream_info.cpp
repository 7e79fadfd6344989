/*
 * Answers info queries for one stream record from values fixed at construction. GetInfo serves the
 * ID and TL type text, GetPrivateInfo serves the TL type value, and any other command gets the
 * not-implemented reply. Clone copies the whole record, so a clone answers every query the same
 * way.
 */
#include "camera_device/modules/static_stream_info.h"

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

CDefaultStaticStreamInfo::CDefaultStaticStreamInfo(std::string id, std::string tlType, int32_t tlTypeValue)
    : id_(std::move(id)), tlType_(std::move(tlType)), tlTypeValue_(tlTypeValue)
{
}

int32_t CDefaultStaticStreamInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case STREAM_INFO_ID:
        return ReplyString("STREAM_INFO_ID", id_, piType, pBuffer, piSize);
    case STREAM_INFO_TLTYPE:
        return ReplyString("STREAM_INFO_TLTYPE", tlType_, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CDefaultStaticStreamInfo::GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return ReplyInt32("MODULE_PRIVATE_INFO_TL_TYPE_VALUE", tlTypeValue_, piType, pBuffer, piSize);
    return ReplyNotImplemented(piType, piSize);
}

const char *CDefaultStaticStreamInfo::GetID()
{
    // The pointer stays valid while this object lives, because nothing here changes id_ after
    // construction.
    return id_.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultStaticStreamInfo::Clone() const
{
    return std::make_shared<CDefaultStaticStreamInfo>(*this);
}
