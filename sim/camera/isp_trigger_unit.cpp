#include "sim/camera/isp_trigger_unit.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint16_t ModeMask = 0x0003;
constexpr std::uint16_t PeriodicSignalMode = 2;
constexpr std::uint16_t GpioInputMode = 3;
constexpr unsigned InputGpioShift = 4;
constexpr std::uint16_t InputGpioMask = 0x000F;
constexpr std::uint16_t FallingEdgeBit = 1u << 10;
constexpr unsigned GpioCount = 32;

using Conditions = IspTriggerUnit::Conditions;

std::uint16_t modeOf(const Conditions &conditions)
{
    return conditions.control & ModeMask;
}

unsigned inputGpioOf(const Conditions &conditions)
{
    return (conditions.control >> InputGpioShift) & InputGpioMask;
}

bool takesRisingEdges(const Conditions &conditions)
{
    return (conditions.control & FallingEdgeBit) == 0;
}

bool listensTo(const Conditions &conditions, unsigned gpio)
{
    switch (modeOf(conditions)) {
    case GpioInputMode:
        return gpio == inputGpioOf(conditions) || gpio == conditions.softwareGpio;
    case PeriodicSignalMode:
        return gpio == inputGpioOf(conditions);
    default:
        return false;
    }
}

// REG_1188 holds minus the delay in microseconds with 8 fraction bits; a
// trigger cannot act before its edge.
std::chrono::nanoseconds delayOf(const Conditions &conditions)
{
    const auto raw = static_cast<std::int64_t>(static_cast<std::int32_t>(conditions.delay));
    return std::chrono::nanoseconds(std::max<std::int64_t>(-raw * 1000 / 256, 0));
}

bool bitOf(std::uint32_t value, unsigned bit)
{
    return ((value >> bit) & 1u) != 0;
}

} // namespace

void IspTriggerUnit::restart(TimePoint now)
{
    dueTriggers_.clear();
    armedAt_ = now;
}

void IspTriggerUnit::gpioOutputsChanged(const Conditions &conditions, std::uint32_t before, std::uint32_t after,
                                        TimePoint now)
{
    // Of the GPIO outputs only the software-trigger GPIO reaches the unit.
    const unsigned gpio = conditions.softwareGpio;
    if (gpio < GpioCount && bitOf(before, gpio) != bitOf(after, gpio))
        edge(conditions, gpio, bitOf(after, gpio), now);
}

void IspTriggerUnit::setLineLevel(const Conditions &conditions, bool high, TimePoint now)
{
    const bool wasHigh = lineLevel(now);
    squareWave_.reset();
    lineHigh_ = high;
    if (high != wasHigh)
        edge(conditions, TriggerLineGpio, high, now);
}

void IspTriggerUnit::setPeriodicSignal(const Conditions &conditions, std::chrono::nanoseconds period, TimePoint now)
{
    const bool wasHigh = lineLevel(now);
    if (period <= std::chrono::nanoseconds::zero()) {
        squareWave_.reset();
        lineHigh_ = wasHigh;
        return;
    }
    squareWave_ = SquareWave{now, period};
    lastWaveEdgeTaken_.reset();
    if (wasHigh)
        edge(conditions, TriggerLineGpio, false, now);
}

bool IspTriggerUnit::releaseFrame(const Conditions &conditions, TimePoint now)
{
    if (conditions.stalled)
        return false;
    const std::uint16_t mode = modeOf(conditions);
    if (mode == 0)
        return true;
    if (mode != GpioInputMode && mode != PeriodicSignalMode)
        return false;
    if (!dueTriggers_.empty() && dueTriggers_.front() <= now) {
        dueTriggers_.pop_front();
        return true;
    }
    return takeSquareWaveEdge(conditions, now);
}

bool IspTriggerUnit::lineLevel(TimePoint now) const
{
    if (!squareWave_)
        return lineHigh_;
    const auto phase = (now - squareWave_->start) % squareWave_->period;
    return phase >= squareWave_->period / 2;
}

void IspTriggerUnit::edge(const Conditions &conditions, unsigned gpio, bool rising, TimePoint now)
{
    if (conditions.stalled || !listensTo(conditions, gpio) || rising != takesRisingEdges(conditions))
        return;
    dueTriggers_.push_back(now + delayOf(conditions));
}

// The latest edge of the trigger polarity whose trigger is due by `now`,
// unless it came before the unit was armed or released a frame already.
bool IspTriggerUnit::takeSquareWaveEdge(const Conditions &conditions, TimePoint now)
{
    if (!squareWave_ || !listensTo(conditions, TriggerLineGpio))
        return false;
    const auto period = squareWave_->period;
    // Rising edges half-way through each period, falling ones at its end.
    const TimePoint firstEdge = squareWave_->start + (takesRisingEdges(conditions) ? period / 2 : period);
    const TimePoint latestDue = now - delayOf(conditions);
    if (latestDue < firstEdge)
        return false;
    const TimePoint edgeAt = firstEdge + (latestDue - firstEdge) / period * period;
    if (edgeAt < armedAt_ || (lastWaveEdgeTaken_ && edgeAt <= *lastWaveEdgeTaken_))
        return false;
    lastWaveEdgeTaken_ = edgeAt;
    return true;
}

} // namespace sim
