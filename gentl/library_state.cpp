#include "gentl/library_state.h"

#include <atomic>

#include "gentl/last_error.h"
#include "logging/gentl_producer_logging.h"

namespace gentl {
namespace {

std::atomic<bool> libraryInitialised{false};
std::atomic<TL_HANDLE> openSystemHandle{nullptr};
std::atomic<bool> noErrorPreset{false};

// What must happen when the library is loaded, before any export can run:
// the producer's log takes its start time (its lines show the seconds since
// load) and the time in its file name, and the loading thread's last error
// says that the library is not initialised yet.
struct InitGCGlobals {
    InitGCGlobals()
    {
        GenTLProducer::ProducerLogging();
        noErrorPreset = false;
        SetLastErrorCode(GC_ERR_NOT_INITIALIZED);
    }
};

const InitGCGlobals initGCGlobals;

} // namespace

bool IsLibraryInitialised()
{
    return libraryInitialised.load(std::memory_order_acquire);
}

void SetLibraryInitialised(bool initialised)
{
    libraryInitialised.store(initialised, std::memory_order_release);
}

TL_HANDLE OpenSystemHandle()
{
    return openSystemHandle.load(std::memory_order_acquire);
}

void SetOpenSystemHandle(TL_HANDLE handle)
{
    openSystemHandle.store(handle, std::memory_order_release);
}

bool ClaimNoErrorPreset()
{
    return !noErrorPreset.exchange(true);
}

} // namespace gentl
