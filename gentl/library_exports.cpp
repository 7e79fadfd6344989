// GCInitLib, GCCloseLib, GCGetInfo and GCGetLastError.

#include <atomic>
#include <exception>

#include "gentl/export_frame.h"
#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/system_info.h"
#include "gentl/handle_table.h"
#include "gentl/library_composition.h"
#include "gentl/system_information.h"

using namespace gentl;

namespace {

// Identity and factories are handed down once per process; a composition that
// throws is tried again by the next GCInitLib. GCInitLib never runs
// concurrently with another export.
void ComposeLibraryOnce()
{
    static std::atomic<bool> composed{false};
    if (composed.load(std::memory_order_acquire))
        return;
    ComposeLibrary();
    composed.store(true, std::memory_order_release);
}

GC_ERROR InitLib() noexcept
{
    if (IsLibraryInitialised())
        return StatusLineAndRecord(GC_ERR_RESOURCE_IN_USE);
    try {
        ComposeLibraryOnce();
        SetSystemInformation(CreateSystemInfo());
    } catch (...) {
        return GC_ERR_ERROR;
    }
    SetLibraryInitialised(true);
    if (ClaimNoErrorPreset())
        SetLastError(GC_ERR_SUCCESS, "No Error");
    return GC_ERR_SUCCESS;
}

GC_ERROR CloseLib() noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    GC_ERROR status = GC_ERR_SUCCESS;
    try {
        if (TL_HANDLE system = OpenSystemHandle())
            TLClose(system);
        SetLibraryInitialised(false);
        SetSystemInformation(nullptr);
        ResetLastError();
    } catch (...) {
        status = GC_ERR_ERROR;
    }
    try {
        HandleTable::Instance().Clear();
    } catch (...) {
        status = GC_ERR_ERROR;
    }
    return status;
}

GC_ERROR GetLastError(GC_ERROR *piErrorCode, char *sErrText, size_t *piSize) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (piErrorCode == nullptr || piSize == nullptr)
        return StatusLineOnly(GC_ERR_INVALID_PARAMETER);
    try {
        const GC_ERROR status = GetLastErrorInfo(piErrorCode, sErrText, piSize);
        if (status != GC_ERR_SUCCESS)
            TraceStatusLine(status);
        return status;
    } catch (...) {
        return GC_ERR_ERROR;
    }
}

GC_ERROR GetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    const std::shared_ptr<IEnumerationInfo> information = SystemInformation();
    if (!information)
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (piType == nullptr || piSize == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
    return CallGuarded([&] { return ModuleStatus(information->GetInfo(iInfoCmd, piType, pBuffer, piSize)); });
}

} // namespace

GC_ERROR GCInitLib(void) noexcept
{
    TraceEntry(Export::GCInitLib);
    return TraceExit(Export::GCInitLib, InitLib());
}

GC_ERROR GCCloseLib(void) noexcept
{
    TraceEntry(Export::GCCloseLib);
    return TraceExit(Export::GCCloseLib, CloseLib());
}

GC_ERROR GCGetLastError(GC_ERROR *piErrorCode, char *sErrText, size_t *piSize) noexcept
{
    TraceEntry(Export::GCGetLastError, piErrorCode, sErrText, piSize);
    return TraceExit(Export::GCGetLastError, GetLastError(piErrorCode, sErrText, piSize));
}

GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::GCGetInfo, iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::GCGetInfo, GetInfo(iInfoCmd, piType, pBuffer, piSize));
}
