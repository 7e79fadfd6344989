#pragma once

#include "gentl/gentl_api.h"

namespace gentl {

// Process-wide state of the C interface. GCInitLib, GCCloseLib, TLOpen and
// TLClose change it; the consumer does not run them concurrently with other
// exports.

bool IsLibraryInitialised();
void SetLibraryInitialised(bool initialised);

// The handle of the one open system module, null when none is open.
TL_HANDLE OpenSystemHandle();
void SetOpenSystemHandle(TL_HANDLE handle);

// True exactly once per process: for the first GCInitLib, which presets its
// thread's last error to "No Error".
bool ClaimNoErrorPreset();

} // namespace gentl
