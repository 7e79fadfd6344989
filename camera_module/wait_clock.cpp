#include "camera_module/wait_clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace {

class SystemWaitClock final : public WaitClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }

    void sleepFor(std::chrono::nanoseconds duration) override
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
        timespec left{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
        while (nanosleep(&left, &left) == -1 && errno == EINTR) {
        }
    }

    void yield() override { sched_yield(); }
};

} // namespace

WaitClock &systemWaitClock()
{
    static SystemWaitClock clock;
    return clock;
}
