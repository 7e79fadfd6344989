#include "camera_module/isp_busy_wait.h"

#include <chrono>
#include <stdexcept>

#include "camera_module/camera_module_log.h"

namespace {

constexpr auto BusyPollPeriod = std::chrono::milliseconds(10);
constexpr auto BusyWaitLimit = std::chrono::milliseconds(10100);

} // namespace

void WaitWhileIspBusy(WaitClock &clock, const std::function<bool()> &isBusy, const char *stillBusyText)
{
    const auto start = clock.now();
    while (isBusy()) {
        clock.sleepFor(BusyPollPeriod);
        if (clock.now() - start > BusyWaitLimit) {
            camera_module_log::log(camera_module_log::LoggerLevel::Error, stillBusyText);
            throw std::runtime_error(stillBusyText);
        }
    }
}
