#pragma once

#include "gentl/export_frame.h"
#include "gentl/module_lookup.h"

// The frame of the interface and device exports: initialisation, the
// handle, the export's own argument checks, the typed lookup and the module
// operation with its status handling.
namespace gentl {

// -1009 when any of the required pointers is null, else 0.
template <typename... Pointers>
GC_ERROR RequirePointers(const Pointers *...pointers)
{
    return ((pointers == nullptr) || ...) ? GC_ERR_INVALID_PARAMETER : GC_ERR_SUCCESS;
}

// Runs `operation` on the module that `lookup` finds for `handle`; `refusal`
// is the first failed argument check of the export (0 when they all pass).
template <typename Lookup, typename Operation>
GC_ERROR ModuleFrame(void *handle, GC_ERROR refusal, Lookup lookup, Operation &&operation) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (OpenSystemHandle() == nullptr || handle == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (refusal != GC_ERR_SUCCESS)
        return StatusLineAndRecord(refusal);
    return CallGuarded([&]() -> GC_ERROR {
        const auto module = lookup(handle);
        if (!module)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return ModuleStatus(operation(*module));
    });
}

} // namespace gentl
