// The transport layer (system) exports.

#include <memory>

#include "gentl/framework/i_system.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/handle_table.h"
#include "gentl/module_export.h"
#include "gentl/system_information.h"

using namespace gentl;

namespace {

// The codes of one TL export's own checks, in the order they run after the
// initialisation check.
struct SystemChecks {
    GC_ERROR noSystemOpen;     // the TL handle is 0
    GC_ERROR notTheOpenSystem; // hTL null or another handle
    GC_ERROR refusal;          // the export's argument checks (0: they pass)
};

template <typename Operation>
GC_ERROR SystemFrame(TL_HANDLE hTL, const SystemChecks &checks, Operation &&operation) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    const TL_HANDLE openSystem = OpenSystemHandle();
    if (openSystem == nullptr)
        return StatusLineAndRecord(checks.noSystemOpen);
    if (hTL == nullptr || hTL != openSystem)
        return StatusLineAndRecord(checks.notTheOpenSystem);
    if (checks.refusal != GC_ERR_SUCCESS)
        return StatusLineAndRecord(checks.refusal);
    return CallGuarded([&]() -> GC_ERROR {
        const std::shared_ptr<ISystem> system = LookupSystem(hTL);
        if (!system)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return ModuleStatus(operation(*system));
    });
}

GC_ERROR OpenSystem(TL_HANDLE *phTL) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    const std::shared_ptr<IEnumerationInfo> information = SystemInformation();
    if (!information)
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (OpenSystemHandle() != nullptr)
        return StatusLineAndRecord(GC_ERR_RESOURCE_IN_USE);
    if (phTL == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
    return CallGuarded([&]() -> GC_ERROR {
        const std::shared_ptr<ISystem> system = CreateSystemModule(information);
        const GC_ERROR status = ModuleStatus(system->Open());
        if (status != GC_ERR_SUCCESS)
            return status;
        const auto handle = reinterpret_cast<TL_HANDLE>(HandleTable::Instance().AddModule(system));
        SetOpenSystemHandle(handle);
        system->SetHandle(handle);
        *phTL = handle;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR CloseSystem(TL_HANDLE hTL) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    const TL_HANDLE openSystem = OpenSystemHandle();
    if (openSystem == nullptr || hTL == nullptr || hTL != openSystem)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    return CallGuarded([&]() -> GC_ERROR {
        const std::shared_ptr<ISystem> system = LookupSystem(hTL);
        if (!system)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        // The handle is given up first: a failing close leaves no system open.
        SetOpenSystemHandle(nullptr);
        system->Close();
        return GC_ERR_SUCCESS;
    });
}

} // namespace

GC_ERROR TLOpen(TL_HANDLE *phTL) noexcept
{
    TraceEntry(Export::TLOpen, phTL);
    return TraceExit(Export::TLOpen, OpenSystem(phTL));
}

GC_ERROR TLClose(TL_HANDLE hTL) noexcept
{
    TraceEntry(Export::TLClose, hTL);
    return TraceExit(Export::TLClose, CloseSystem(hTL));
}

GC_ERROR TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::TLGetInfo, hTL, iInfoCmd, piType, pBuffer, piSize);
    const SystemChecks checks{GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_PARAMETER, RequirePointers(piType, piSize)};
    return TraceExit(Export::TLGetInfo, SystemFrame(hTL, checks, [&](ISystem &system) {
                         return system.GetInfo(iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t *pbChanged, uint64_t iTimeout) noexcept
{
    TraceEntry(Export::TLUpdateInterfaceList, hTL, pbChanged, iTimeout);
    const SystemChecks checks{GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_HANDLE, GC_ERR_SUCCESS};
    return TraceExit(Export::TLUpdateInterfaceList, SystemFrame(hTL, checks, [&](ISystem &system) {
                         return system.UpdateInterfaceList(pbChanged, iTimeout);
                     }));
}

GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, uint32_t *piNumIfaces) noexcept
{
    TraceEntry(Export::TLGetNumInterfaces, hTL, piNumIfaces);
    const SystemChecks checks{GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_HANDLE, RequirePointers(piNumIfaces)};
    return TraceExitWithCount(
        Export::TLGetNumInterfaces,
        SystemFrame(hTL, checks, [&](ISystem &system) { return system.GetNumInterfaces(piNumIfaces); }), piNumIfaces);
}

GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char *sID, size_t *piSize) noexcept
{
    TraceEntry(Export::TLGetInterfaceID, hTL, iIndex, sID, piSize);
    const SystemChecks checks{GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, RequirePointers(piSize)};
    return TraceExit(Export::TLGetInterfaceID, SystemFrame(hTL, checks, [&](ISystem &system) {
                         return system.GetInterfaceID(iIndex, sID, piSize);
                     }));
}

GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char *sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                            void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::TLGetInterfaceInfo, hTL, TracedId(sIfaceID), iInfoCmd, piType, pBuffer, piSize);
    const GC_ERROR refusal = sIfaceID == nullptr ? GC_ERR_INVALID_ID : RequirePointers(piType, piSize);
    const SystemChecks checks{GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, refusal};
    return TraceExit(Export::TLGetInterfaceInfo, SystemFrame(hTL, checks, [&](ISystem &system) {
                         return system.GetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char *sIfaceID, IF_HANDLE *phIface) noexcept
{
    TraceEntry(Export::TLOpenInterface, hTL, phIface);
    const SystemChecks checks{GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, RequirePointers(sIfaceID, phIface)};
    return TraceExit(Export::TLOpenInterface, SystemFrame(hTL, checks, [&](ISystem &system) {
                         return system.OpenInterface(sIfaceID, phIface);
                     }));
}
