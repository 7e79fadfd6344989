#pragma once

#include <cstdint>

// Gain holds the camera's gain factor times 256, the balance ratios the
// camera's ratio times 4096.
constexpr double kGainUnit = 256.0;
constexpr double kBalanceRatioUnit = 4096.0;

// A present value of the camera in register units: times `unit`, truncated;
// NaN and negative values give 0, values beyond the 32-bit registers their
// maximum. Never a cast of a value the integer cannot hold.
inline int64_t InRegisterUnits(double value, double unit)
{
    constexpr double kLargest = 4294967295.0;
    const double scaled = value * unit;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= kLargest)
        return static_cast<int64_t>(kLargest);
    return static_cast<int64_t>(scaled);
}
