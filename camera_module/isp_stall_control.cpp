#include "camera_module/isp_stall_control.h"

#include <stdexcept>

#include "camera_module/camera_module_log.h"
#include "camera_module/isp_busy_wait.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::LoggerLevel;

constexpr const char *StillBusy = "ISP is still processing stall.";
constexpr const char *ToggleWhileBusy = "Toggling stall during active stall action.";

[[noreturn]] void fail(const GenTLProducer::DeviceLog &log, const char *text)
{
    log.Write(LoggerLevel::Error, text);
    throw std::runtime_error(text);
}

} // namespace

IspStallControl::IspStallControl(IspSensor &isp, WaitClock &clock, std::string device)
    : DeviceLogging(std::move(device)), isp_(isp), clock_(clock)
{
}

void IspStallControl::SetStall(bool stalled)
{
    WaitForStallDone();
    const bool isStalled = isp_.get_SYS_START_bit9() != 0;
    if (isStalled != stalled)
        ToggleStallState();
}

void IspStallControl::WaitForStallDone()
{
    WaitWhileIspBusy(
        clock_, [this] { return isp_.get_SYS_START_bit8() != 0; }, StillBusy, deviceLog());
}

// A request written while a stall change runs would be lost, so a busy ISP
// is refused rather than toggled.
void IspStallControl::ToggleStallState()
{
    log(LoggerLevel::Verbose, "ToggleStallState");
    if (isp_.get_SYS_START_bit8() != 0)
        fail(deviceLog(), ToggleWhileBusy);
    isp_.set_SYS_START_bit8(true);
}
