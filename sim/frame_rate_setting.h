#pragma once

// The frames a second each simulated camera sends: VELTRA_SIM_FRAME_RATE,
// above 0 and at most kMaxSimulatedFrameRate (default kDefaultSimulatedFrameRate).
// A bad value is reported on standard error and replaced by the default. The
// simulated board reads it when it is made; a consumer of the simulated-board
// library reads it to know the rate its cameras send at.
namespace sim {

constexpr double kDefaultSimulatedFrameRate = 30.0;
constexpr double kMaxSimulatedFrameRate = 10000.0;

double FrameRateFromEnvironment();

} // namespace sim
