#pragma once

// The words the camera module's log lines print for enumerated feature
// values, e.g. "SetLightSourcePreset(Daylight6500K)".

#include <ostream>

#include "capture/camera_module_types.h"

// A value outside the enumerators prints its number.
std::ostream &operator<<(std::ostream &out, LightFrequencyMode mode);
// Every value but Off is sRGB.
std::ostream &operator<<(std::ostream &out, ColorSpace space);
// A value outside the enumerators prints its number.
std::ostream &operator<<(std::ostream &out, LightSourcePreset preset);
// A value outside the enumerators prints its number.
std::ostream &operator<<(std::ostream &out, TriggerSelector selector);
// Every value but Software and PeriodicSignal is DigitalIoLine.
std::ostream &operator<<(std::ostream &out, TriggerSource source);
// A value outside the enumerators prints its number.
std::ostream &operator<<(std::ostream &out, TriggerActivation activation);
// The focus feature's texts: a value outside the enumerators prints nothing.
std::ostream &operator<<(std::ostream &out, AutoMode mode);
std::ostream &operator<<(std::ostream &out, FocusAutoStatus status);
std::ostream &operator<<(std::ostream &out, FocusAutoRoiMode mode);
