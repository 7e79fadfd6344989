#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

// The simulated ISP's trigger unit: for each frame the capture node could
// receive, whether the ISP sends it. Its owner serialises every call.
//
// TRIGGER_CTRL MODE (bits 1:0) 0: the ISP runs freely. 3, the GPIO trigger
// input: each edge of the trigger polarity on the input GPIO (GPIO_SEL, bits
// 7:4) or on the software-trigger GPIO releases one frame. 2, the periodic
// signal: each such edge on the input GPIO releases one frame. 1 has no
// input here: no frames. Polarity (bit 10): clear for rising edges, set for
// falling ones. A trigger takes effect the REG_1188 delay after its edge.
//
// The board's trigger line 0 is wired to ISP GPIO 8. A test drives it by
// levels, or lets a periodic square wave run on it. Edges of explicit level
// changes wait in order, one frame each. The square wave's edges are
// computed when a frame is asked for: its latest due edge releases one
// frame, the ones before it are lost, as a camera that cannot keep up with
// its trigger loses triggers.
class IspTriggerUnit {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr unsigned TriggerLineGpio = 8;

    // The ISP's trigger registers and stall state when the unit acts.
    struct Conditions {
        std::uint16_t control;      // TRIGGER_CTRL
        std::uint32_t delay;        // REG_1188: minus the delay in microseconds, signed, 8 fraction bits
        std::uint32_t softwareGpio; // REG_AD08: the GPIO the firmware takes as its software trigger
        bool stalled;               // a stalled ISP takes no trigger and sends no frame
    };

    // Drops the waiting triggers and ignores the square wave's edges before
    // `now`: the trigger mode changed, or the ISP stalled or resumed.
    void restart(TimePoint now);

    // The ISP's GPIO output register changed from `before` to `after`.
    void gpioOutputsChanged(const Conditions &conditions, std::uint32_t before, std::uint32_t after, TimePoint now);
    // Line 0 goes to `high`; a square wave on it stops.
    void setLineLevel(const Conditions &conditions, bool high, TimePoint now);
    // A square wave of `period` on line 0 from `now`: low for the first half
    // of each period, high for the second; a period of 0 stops it, the line
    // keeping its level.
    void setPeriodicSignal(const Conditions &conditions, std::chrono::nanoseconds period, TimePoint now);

    // True when a frame goes out now: free running, or a trigger due (which
    // the frame uses up).
    bool releaseFrame(const Conditions &conditions, TimePoint now);

private:
    struct SquareWave {
        TimePoint start;
        std::chrono::nanoseconds period;
    };

    bool lineLevel(TimePoint now) const;
    // An edge on `gpio` that rose (or fell) at `now`.
    void edge(const Conditions &conditions, unsigned gpio, bool rising, TimePoint now);
    bool takeSquareWaveEdge(const Conditions &conditions, TimePoint now);

    std::deque<TimePoint> dueTriggers_;
    TimePoint armedAt_{};
    bool lineHigh_ = false;
    std::optional<SquareWave> squareWave_;
    std::optional<TimePoint> lastWaveEdgeTaken_;
};

} // namespace sim
