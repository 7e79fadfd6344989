// The interface exports.

#include "gentl/export_frame.h"

using namespace gentl;

GC_ERROR IFClose(IF_HANDLE hIface)
{
    return NotImplemented(Export::IFClose, hIface);
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                   size_t* piSize)
{
    return NotImplemented(Export::IFGetInfo, hIface, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout)
{
    return NotImplemented(Export::IFUpdateDeviceList, hIface, pbChanged, iTimeout);
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices)
{
    return NotImplementedCount(Export::IFGetNumDevices, piNumDevices, hIface, piNumDevices);
}

GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize)
{
    return NotImplemented(Export::IFGetDeviceID, hIface, iIndex, sIDeviceID, piSize);
}

GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::IFGetDeviceInfo, hIface, TracedId(sDeviceID), iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice)
{
    return NotImplemented(Export::IFOpenDevice, hIface, TracedId(sDeviceID), iOpenFlags, phDevice);
}

GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem)
{
    return NotImplemented(Export::IFGetParentTL, hIface, phSystem);
}
