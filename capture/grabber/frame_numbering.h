#pragma once

#include <cstdint>

namespace V4lX {

// Numbers frames from the driver's 32-bit sequence numbers: the first frame
// is 1, and a gap of k sequence numbers skips k numbers. The sequence may
// wrap around; a sequence number that repeats or goes backwards (a driver
// restart) continues the numbering by one and counts nothing as lost.
class FrameNumbering {
public:
    struct Numbered {
        uint64_t frameNumber;
        uint64_t missedBefore; // frames missing in the sequence before this one
    };

    Numbered Next(uint32_t sequence)
    {
        if (count_ == 0) {
            count_ = 1;
            lastSequence_ = sequence;
            return {1, 0};
        }
        uint32_t step = sequence - lastSequence_; // modulo 2^32
        lastSequence_ = sequence;
        if (step == 0 || step > kLargestForwardStep)
            return {++count_, 0};
        count_ += step;
        return {count_, step - 1u};
    }

private:
    static constexpr uint32_t kLargestForwardStep = 0x7FFFFFFFu;

    uint64_t count_ = 0;
    uint32_t lastSequence_ = 0;
};

} // namespace V4lX
