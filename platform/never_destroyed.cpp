#include "platform/never_destroyed.h"

#include <cxxabi.h>

// The handle of the shared object (or program) this code is linked into, as
// the compiler passes it when it records the destructor of a static.
extern "C" void *__dso_handle;

namespace platform {

void RunAtExit(void (*hook)(void *argument) noexcept, void *argument)
{
    // Recorded as the compiler records a static's destructor, so that the
    // hook also runs when the library is unloaded, not only at exit.
    if (abi::__cxa_atexit(hook, argument, &__dso_handle) != 0)
        throw std::bad_alloc();
}

} // namespace platform
