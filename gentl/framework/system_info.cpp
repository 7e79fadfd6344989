/*
 * Keeps the transport layer's fixed texts and answers the TL_INFO queries from them. The file name
 * and path are looked up on every query, and the encoding and GenTL version come from constants.
 * CreateSystemInfo builds an instance from the installed producer identity, with an ID derived
 * from the library's file name. Clone copies every field.
 */
#include "gentl/framework/system_info.h"

#include "gentl/framework/info_reply.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/gentl_api.h"
#include "gentl/module_path.h"

CDefaultSystemInfo::CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version,
                                       std::string tlType, int32_t tlTypeValue, std::string displayName)
    : id_(std::move(id)), vendor_(std::move(vendor)), model_(std::move(model)), version_(std::move(version)),
      tlType_(std::move(tlType)), tlTypeValue_(tlTypeValue), displayName_(std::move(displayName))
{
}

int32_t CDefaultSystemInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case TL_INFO_ID:
        return ReplyString("TL_INFO_ID", id_, piType, pBuffer, piSize);
    case TL_INFO_VENDOR:
        return ReplyString("TL_INFO_VENDOR", vendor_, piType, pBuffer, piSize);
    case TL_INFO_MODEL:
        return ReplyString("TL_INFO_MODEL", model_, piType, pBuffer, piSize);
    case TL_INFO_VERSION:
        return ReplyString("TL_INFO_VERSION", version_, piType, pBuffer, piSize);
    case TL_INFO_TLTYPE:
        return ReplyString("TL_INFO_TLTYPE", tlType_, piType, pBuffer, piSize);
    case TL_INFO_NAME:
        // The name and path are not stored; each query looks them up again.
        return ReplyString("TL_INFO_NAME", GetModulePath(kModuleFileName), piType, pBuffer, piSize);
    case TL_INFO_PATHNAME:
        return ReplyString("TL_INFO_PATHNAME", GetModulePath(kModulePath), piType, pBuffer, piSize);
    case TL_INFO_DISPLAYNAME:
        return ReplyString("TL_INFO_DISPLAYNAME", displayName_, piType, pBuffer, piSize);
    case TL_INFO_CHAR_ENCODING:
        return ReplyInt32("TL_INFO_CHAR_ENCODING", TL_CHAR_ENCODING_UTF8, piType, pBuffer, piSize);
    case TL_INFO_GENTL_VER_MAJOR:
        return ReplyUInt32("TL_INFO_GENTL_VER_MAJOR", kGenTLVersionMajor, piType, pBuffer, piSize);
    case TL_INFO_GENTL_VER_MINOR:
        return ReplyUInt32("TL_INFO_GENTL_VER_MINOR", kGenTLVersionMinor, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CDefaultSystemInfo::GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    // The TL type value is the only private query answered; any other command gets the
    // not-implemented reply.
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return ReplyInt32("MODULE_PRIVATE_INFO_TL_TYPE_VALUE", tlTypeValue_, piType, pBuffer, piSize);
    return ReplyNotImplemented(piType, piSize);
}

const char *CDefaultSystemInfo::GetID()
{
    return id_.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultSystemInfo::Clone() const
{
    return std::make_shared<CDefaultSystemInfo>(*this);
}

// Example: "cam-1.2.cti" has its dash at 3 and "cti" at 8, so 8-3-1 = 4 characters ("-1.2") are
// erased, which gives "cam.cti".
std::string ShortenTransportLayerID(const std::string &fileName)
{
    std::string id = fileName;
    const size_t dash = id.rfind('-');
    const size_t extension = id.rfind("cti");
    // A name with no dash, or whose last dash comes after the last "cti" (such as "cam.cti-x"), is
    // returned unchanged.
    if (dash == std::string::npos || (extension != std::string::npos && dash > extension))
        return id;
    // With no "cti" at all, everything from the dash to the end is erased, so "cam-1" gives "cam".
    const size_t count = extension == std::string::npos ? std::string::npos : extension - dash - 1;
    id.erase(dash, count);
    return id;
}

std::shared_ptr<IEnumerationInfo> CreateSystemInfo()
{
    const ProducerIdentity &identity = InstalledProducerIdentity();
    return std::make_shared<CDefaultSystemInfo>(ShortenTransportLayerID(GetModulePath(kModuleFileName)),
                                                identity.vendor, identity.model, identity.version, kSystemTLType,
                                                kSystemTLTypeValue, identity.displayName);
}
