#pragma once

#include <chrono>

// The clock and the sleep of the camera module's waits, so that a wait's time
// limit can be reached without waiting for it.
class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~WaitClock() = default;

    // The monotonic clock.
    virtual TimePoint now() = 0;
    // Sleeps for the whole duration; a sleep cut short by a signal goes on
    // for the time left.
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
    // Gives up the processor between the reads of a busy poll.
    virtual void yield() = 0;
};

// The steady clock, nanosleep and sched_yield.
WaitClock &systemWaitClock();
