#pragma once

#include <exception>

#include "gentl/export_trace.h"
#include "gentl/gentl_api.h"
#include "gentl/last_error.h"
#include "gentl/library_state.h"
#include "gentl/status.h"

// The common frame of the GenTL exports: entry trace, initialisation check,
// handle and pointer checks, the module call with its status handling and
// exception mapping, exit trace. Each export composes these steps in the
// order that its family prescribes.
namespace gentl {

// A status that gets its status line but is not stored as the last error
// (the initialisation check).
inline GC_ERROR StatusLineOnly(GC_ERROR status)
{
    TraceStatusLine(status);
    return status;
}

// A refused call: status line and the calling thread's last error.
inline GC_ERROR StatusLineAndRecord(GC_ERROR status)
{
    TraceStatusLine(status);
    return SetLastErrorCode(status);
}

// The status of a module operation: failures and success get their status
// lines, negative statuses are recorded, positive ones only returned.
inline GC_ERROR ModuleStatus(GC_ERROR status)
{
    TraceStatusLine(status);
    if (status < 0)
        SetLastErrorCode(status);
    return status;
}

// Runs `call` (lookup and module operation) so that no exception leaves it:
// a standard exception prints its text, anything else "Unknown exception.";
// both are recorded and returned as -1001.
template <typename Call>
GC_ERROR CallGuarded(Call &&call) noexcept
{
    try {
        return call();
    } catch (const std::exception &error) {
        TraceStatusText(error.what());
    } catch (...) {
        TraceStatusText("Unknown exception.");
    }
    return SetLastErrorCode(GC_ERR_ERROR);
}

} // namespace gentl
