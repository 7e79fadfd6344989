#include "camera_module/wait_clock.h"

#include <sched.h>

#include "platform/never_destroyed.h"
#include "platform/system_calls.h"

namespace {

class SystemWaitClock final : public WaitClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }

    void sleepFor(std::chrono::nanoseconds duration) override { platform::sleepFor(duration); }

    void yield() override { sched_yield(); }
};

} // namespace

WaitClock &systemWaitClock()
{
    static platform::NeverDestroyed<SystemWaitClock> clock;
    return clock.get();
}
