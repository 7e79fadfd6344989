#pragma once

#include <string>

#include "camera_module/camera_module_log.h"
#include "camera_module/wait_clock.h"

class IspSensor;

// The handshake that stalls and un-stalls the ISP's output through SYS_START:
// writing bit 8 asks the ISP to change its stall state, bit 8 then reads 1
// until the ISP has carried the change out, and bit 9 is 1 while the output
// is stalled. The ISP streams exactly when it is not stalled.
//
// Runs on its caller's thread; its callers serialise it.
class IspStallControl : private camera_module_log::DeviceLogging {
public:
    // `isp` and `clock` are not owned and must outlive this object; its
    // lines name `device`.
    IspStallControl(IspSensor &isp, WaitClock &clock, std::string device = {});

    // Waits for a stall change still under way, then asks for the wanted
    // state when the ISP is not in it already. Does not wait for the change
    // it asks for: the next call does. Throws std::runtime_error, without
    // asking for anything, when the ISP is still busy after 10.1 s.
    void SetStall(bool stalled);

private:
    void WaitForStallDone();
    void ToggleStallState();

    IspSensor &isp_;
    WaitClock &clock_;
};
