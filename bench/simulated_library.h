#pragma once

// The simulated-board library as the benchmarks load it: once for the
// process, as a consumer loads it. The target defines
// SIM_PRODUCER_LIBRARY_PATH.

#include <stdlib.h>

#include "tools/example_consumer/camera_session.h"
#include "tools/producer_loader/producer_library.h"

namespace bench_support {

// The library on a board with one camera whose capture nodes take the
// sensor's full width.
inline const consumer::ProducerFunctions &SimulatedBoard()
{
    static const consumer::ProducerLibrary *library = [] {
        ::setenv("VELTRA_SIM_BOARD", "imx8mm", 1);
        ::setenv("VELTRA_SIM_CAMERAS", "1", 1);
        return new consumer::ProducerLibrary(SIM_PRODUCER_LIBRARY_PATH);
    }();
    return library->functions();
}

// GCInitLib for a scope.
class InitialisedLibrary {
public:
    explicit InitialisedLibrary(const consumer::ProducerFunctions &gentl) : gentl_(gentl)
    {
        const GC_ERROR status = gentl.GCInitLib();
        if (status != GC_ERR_SUCCESS)
            throw consumer::GenTLFailure(gentl, "GCInitLib", status);
    }
    ~InitialisedLibrary() { gentl_.GCCloseLib(); }
    InitialisedLibrary(const InitialisedLibrary &) = delete;
    InitialisedLibrary &operator=(const InitialisedLibrary &) = delete;

private:
    const consumer::ProducerFunctions &gentl_;
};

} // namespace bench_support
