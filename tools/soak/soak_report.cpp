#include "tools/soak/soak_report.h"

#include <algorithm>
#include <cstdio>

namespace soak {
namespace {

constexpr size_t kViolationsKept = 50;

} // namespace

void SoakReport::CountDelivered()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++delivered_;
}

void SoakReport::CountRecalled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++recalled_;
}

void SoakReport::CountUnfilled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++unfilled_;
}

void SoakReport::CountEmptyWakeUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++emptyWakeUps_;
}

void SoakReport::CountStep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++steps_;
}

bool SoakReport::AddAcquisition(const AcquisitionTally &tally)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++acquisitions_;
    lost_ += tally.missing;
    underrun_ += tally.underrun;
    if (!tally.buffersStayedQueued)
        return false;
    ++guardedAcquisitions_;
    const uint64_t lost = std::max(tally.missing, tally.underrun);
    lostWithBuffersQueued_ += lost;
    return lost != 0 && !aboveCameraMaximum_;
}

void SoakReport::Violation(const std::string &what)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++violationCount_;
    if (violations_.size() < kViolationsKept)
        violations_.push_back(what);
    // At once as well: a run that hangs afterwards still shows it.
    std::fprintf(stderr, "soak: error: %s\n", what.c_str());
}

uint64_t SoakReport::Steps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

uint64_t SoakReport::Violations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return violationCount_;
}

void SoakReport::Print(std::ostream &out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    out << "soak: " << steps_ << " control steps, " << acquisitions_ << " acquisitions (" << guardedAcquisitions_
        << " with buffers queued throughout)\n"
        << "soak: frames delivered " << delivered_ << " (and " << recalled_ << " taken back by a flush, " << unfilled_
        << " unfilled buffers flushed to the output; " << emptyWakeUps_ << " empty wake-ups)\n"
        << "soak: frames lost " << lost_ << " (producer underrun count " << underrun_
        << "), lost while buffers were queued " << lostWithBuffersQueued_;
    if (aboveCameraMaximum_)
        out << " (all above the camera's maximum frame rate, where a streaming thread a few frames behind leaves "
               "no buffer queued: not errors)";
    out << "\n"
        << "soak: errors " << violationCount_ << "\n";
    for (const std::string &violation : violations_)
        out << "soak:   " << violation << "\n";
    if (violationCount_ > violations_.size())
        out << "soak:   ... and " << violationCount_ - violations_.size() << " more\n";
}

} // namespace soak
