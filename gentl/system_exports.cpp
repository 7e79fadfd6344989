// The transport layer (system) exports.

#include "gentl/export_frame.h"

using namespace gentl;

GC_ERROR TLOpen(TL_HANDLE* phTL)
{
    return NotImplemented(Export::TLOpen, phTL);
}

GC_ERROR TLClose(TL_HANDLE hTL)
{
    return NotImplemented(Export::TLClose, hTL);
}

GC_ERROR TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::TLGetInfo, hTL, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout)
{
    return NotImplemented(Export::TLUpdateInterfaceList, hTL, pbChanged, iTimeout);
}

GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces)
{
    return NotImplementedCount(Export::TLGetNumInterfaces, piNumIfaces, hTL, piNumIfaces);
}

GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize)
{
    return NotImplemented(Export::TLGetInterfaceID, hTL, iIndex, sID, piSize);
}

GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                            void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::TLGetInterfaceInfo, hTL, TracedId(sIfaceID), iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface)
{
    (void)sIfaceID;
    return NotImplemented(Export::TLOpenInterface, hTL, phIface);
}
