/*
 * Answers a port's information commands from an endianness value and a set of texts given at
 * construction; access rights are answered as fixed constants, and private commands are not
 * answered.
 */
#include "gentl/framework/port_info.h"

#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

CDefaultPortInfo::CDefaultPortInfo(int32_t endianness, Texts texts) : endianness_(endianness), texts_(std::move(texts))
{
}

int32_t CDefaultPortInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case PORT_INFO_ID:
        return ReplyString("PORT_INFO_ID", texts_.id, piType, pBuffer, piSize);
    case PORT_INFO_VENDOR:
        return ReplyString("PORT_INFO_VENDOR", texts_.vendor, piType, pBuffer, piSize);
    case PORT_INFO_MODEL:
        return ReplyString("PORT_INFO_MODEL", texts_.model, piType, pBuffer, piSize);
    case PORT_INFO_TLTYPE:
        return ReplyString("PORT_INFO_TLTYPE", texts_.tlType, piType, pBuffer, piSize);
    case PORT_INFO_MODULE:
        return ReplyString("PORT_INFO_MODULE", texts_.module, piType, pBuffer, piSize);
    case PORT_INFO_LITTLE_ENDIAN:
        // At most one of the two endianness flags is true: one when endianness_ equals
        // kLittleEndian or kBigEndian, neither for any other value.
        return ReplyBool8("PORT_INFO_LITTLE_ENDIAN", endianness_ == kLittleEndian, piType, pBuffer, piSize);
    case PORT_INFO_BIG_ENDIAN:
        return ReplyBool8("PORT_INFO_BIG_ENDIAN", endianness_ == kBigEndian, piType, pBuffer, piSize);
    // The four access flags are constants, not stored state: read and write true, not available
    // and not implemented false.
    case PORT_INFO_ACCESS_READ:
        return ReplyBool8("PORT_INFO_ACCESS_READ", true, piType, pBuffer, piSize);
    case PORT_INFO_ACCESS_WRITE:
        return ReplyBool8("PORT_INFO_ACCESS_WRITE", true, piType, pBuffer, piSize);
    case PORT_INFO_ACCESS_NA:
        return ReplyBool8("PORT_INFO_ACCESS_NA", false, piType, pBuffer, piSize);
    case PORT_INFO_ACCESS_NI:
        return ReplyBool8("PORT_INFO_ACCESS_NI", false, piType, pBuffer, piSize);
    case PORT_INFO_VERSION:
        return ReplyString("PORT_INFO_VERSION", texts_.version, piType, pBuffer, piSize);
    case PORT_INFO_PORTNAME:
        return ReplyString("PORT_INFO_PORTNAME", texts_.portName, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

// Unlike ReplyNotImplemented, leaves *piType and *piSize untouched and ignores every argument.
int32_t CDefaultPortInfo::GetPrivateInfo(int32_t, int32_t *, void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

// The port ID text is also what PORT_INFO_ID answers, so the record's ID and that command always
// agree.
const char *CDefaultPortInfo::GetID()
{
    return texts_.id.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultPortInfo::Clone() const
{
    return std::make_shared<CDefaultPortInfo>(*this);
}
