// GCInitLib, GCCloseLib, GCGetInfo and GCGetLastError.

#include "gentl/export_frame.h"
#include "gentl/handle_table.h"

using namespace gentl;

namespace {

GC_ERROR InitLib() noexcept
{
    if (IsLibraryInitialised())
        return StatusLineAndRecord(GC_ERR_RESOURCE_IN_USE);
    // The transport layer's information object is built here, before the
    // library counts as initialised, once the module framework provides it.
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

GC_ERROR GetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) noexcept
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

} // namespace

GC_ERROR GCInitLib(void)
{
    TraceEntry(Export::GCInitLib);
    return TraceExit(Export::GCInitLib, InitLib());
}

GC_ERROR GCCloseLib(void)
{
    TraceEntry(Export::GCCloseLib);
    return TraceExit(Export::GCCloseLib, CloseLib());
}

GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize)
{
    TraceEntry(Export::GCGetLastError, piErrorCode, sErrText, piSize);
    return TraceExit(Export::GCGetLastError, GetLastError(piErrorCode, sErrText, piSize));
}

GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::GCGetInfo, iInfoCmd, piType, pBuffer, piSize);
}
