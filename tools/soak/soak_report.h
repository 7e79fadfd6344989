#pragma once

// What a soak run saw, gathered from every thread: frames delivered and lost,
// and each broken rule with enough context to find it again.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace soak {

// One acquisition (from a start to the next start or close) as tallied when
// none of its frames can still arrive.
struct AcquisitionTally {
    uint64_t delivered = 0;
    // Frame IDs below the highest delivered one that never arrived.
    uint64_t missing = 0;
    // The producer's count of frames it dropped for lack of a buffer.
    uint64_t underrun = 0;
    // Whether the consumer kept buffers queued all the while, so that any
    // frame lost is the producer's fault.
    bool buffersStayedQueued = false;
};

class SoakReport {
public:
    // `aboveCameraMaximum`: the simulated cameras send faster than the real
    // camera can, so that a streaming thread that falls a few frame periods
    // behind leaves the producer without a buffer. Frames lost so while
    // buffers stayed queued are then counted apart and are no error.
    explicit SoakReport(bool aboveCameraMaximum = false) : aboveCameraMaximum_(aboveCameraMaximum) {}

    void CountDelivered();
    // A delivery a flush took back before the consumer looked at it.
    void CountRecalled();
    // An unfilled buffer delivered after an input-to-output flush.
    void CountUnfilled();
    // EventGetData woke with nothing to deliver.
    void CountEmptyWakeUp();
    void CountStep();
    // True when the acquisition lost frames while buffers stayed queued at a
    // frame rate the camera reaches: a fault of the producer.
    bool AddAcquisition(const AcquisitionTally &tally);
    void Violation(const std::string &what);

    uint64_t Steps() const;
    uint64_t Violations() const;
    void Print(std::ostream &out) const;

private:
    const bool aboveCameraMaximum_;
    mutable std::mutex mutex_;
    uint64_t delivered_ = 0;
    uint64_t recalled_ = 0;
    uint64_t unfilled_ = 0;
    uint64_t emptyWakeUps_ = 0;
    uint64_t steps_ = 0;
    uint64_t acquisitions_ = 0;
    uint64_t guardedAcquisitions_ = 0;
    uint64_t lost_ = 0;
    uint64_t lostWithBuffersQueued_ = 0;
    uint64_t underrun_ = 0;
    uint64_t violationCount_ = 0;
    std::vector<std::string> violations_; // the first few, in order
};

} // namespace soak
