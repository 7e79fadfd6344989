#pragma once

#include <functional>

#include "camera_module/wait_clock.h"
#include "logging/device_log.h"

// Waits until a busy bit of the ISP reads 0: reads it, and while it reads 1
// sleeps 10 ms and reads it again. When it still reads 1 after 10.1 s, logs
// `stillBusyText` at Error level on `log` and throws std::runtime_error with
// it. Bus failures of `isBusy` pass through.
void WaitWhileIspBusy(WaitClock &clock, const std::function<bool()> &isBusy, const char *stillBusyText,
                      const GenTLProducer::DeviceLog &log);
