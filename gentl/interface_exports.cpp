// The interface exports.

#include <memory>
#include <string>
#include <utility>

#include "gentl/framework/i_interface.h"
#include "gentl/framework/i_system.h"
#include "gentl/module_export.h"

using namespace gentl;

namespace {

template <typename Operation>
GC_ERROR InterfaceFrame(IF_HANDLE hIface, GC_ERROR refusal, Operation &&operation) noexcept
{
    return ModuleFrame(hIface, refusal, LookupInterface, std::forward<Operation>(operation));
}

// An operation of the open system on the interface's entry in its list.
template <typename Operation>
GC_ERROR ThroughSystem(IInterface &interface, Operation &&operation)
{
    const std::shared_ptr<ISystem> system = LookupSystem(OpenSystemHandle());
    if (!system)
        return GC_ERR_INVALID_HANDLE;
    return operation(*system, interface.GetID());
}

// Open flags 5 to 999 are neither GenTL access modes nor custom modes.
bool IsUnknownOpenFlag(DEVICE_ACCESS_FLAGS flags)
{
    return flags >= 5 && flags <= 999;
}

} // namespace

GC_ERROR IFClose(IF_HANDLE hIface) noexcept
{
    TraceEntry(Export::IFClose, hIface);
    return TraceExit(Export::IFClose, InterfaceFrame(hIface, GC_ERR_SUCCESS, [](IInterface &interface) {
                         return ThroughSystem(interface, [](ISystem &system, const std::string &id) {
                             return system.CloseInterface(id.c_str());
                         });
                     }));
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                   size_t *piSize) noexcept
{
    TraceEntry(Export::IFGetInfo, hIface, iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::IFGetInfo,
                     InterfaceFrame(hIface, RequirePointers(piType, piSize), [&](IInterface &interface) {
                         return ThroughSystem(interface, [&](ISystem &system, const std::string &id) {
                             return system.GetInterfaceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
                         });
                     }));
}

GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t *pbChanged, uint64_t iTimeout) noexcept
{
    TraceEntry(Export::IFUpdateDeviceList, hIface, pbChanged, iTimeout);
    return TraceExit(Export::IFUpdateDeviceList, InterfaceFrame(hIface, GC_ERR_SUCCESS, [&](IInterface &interface) {
                         return interface.UpdateDeviceList(pbChanged, iTimeout);
                     }));
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t *piNumDevices) noexcept
{
    TraceEntry(Export::IFGetNumDevices, hIface, piNumDevices);
    return TraceExitWithCount(
        Export::IFGetNumDevices,
        InterfaceFrame(hIface, RequirePointers(piNumDevices),
                       [&](IInterface &interface) { return interface.GetNumDevices(piNumDevices); }),
        piNumDevices);
}

GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char *sIDeviceID, size_t *piSize) noexcept
{
    TraceEntry(Export::IFGetDeviceID, hIface, iIndex, sIDeviceID, piSize);
    return TraceExit(Export::IFGetDeviceID, InterfaceFrame(hIface, RequirePointers(piSize), [&](IInterface &interface) {
                         return interface.GetDeviceID(iIndex, sIDeviceID, piSize);
                     }));
}

GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char *sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                         void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::IFGetDeviceInfo, hIface, TracedId(sDeviceID), iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::IFGetDeviceInfo,
                     InterfaceFrame(hIface, RequirePointers(sDeviceID, piType, piSize), [&](IInterface &interface) {
                         return interface.GetDeviceInfo(sDeviceID, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char *sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags,
                      DEV_HANDLE *phDevice) noexcept
{
    TraceEntry(Export::IFOpenDevice, hIface, TracedId(sDeviceID), iOpenFlags, phDevice);
    const GC_ERROR refusal =
        IsUnknownOpenFlag(iOpenFlags) ? GC_ERR_INVALID_PARAMETER : RequirePointers(sDeviceID, phDevice);
    return TraceExit(Export::IFOpenDevice, InterfaceFrame(hIface, refusal, [&](IInterface &interface) {
                         return interface.OpenDevice(sDeviceID, iOpenFlags, phDevice);
                     }));
}

GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE *phSystem) noexcept
{
    TraceEntry(Export::IFGetParentTL, hIface, phSystem);
    return TraceExit(Export::IFGetParentTL,
                     InterfaceFrame(hIface, RequirePointers(phSystem), [&](IInterface &interface) {
                         *phSystem = interface.GetParent();
                         return GC_ERR_SUCCESS;
                     }));
}
