#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace V4L2 {

// A failed V4L2 request: the error number of the failed call and what was
// attempted. what() reads "<text>: <message of the error number>".
class Error : public std::system_error {
public:
    Error(int errorNumber, const std::string &text);
};

// The driver returned a buffer index outside the granted buffer set.
class GrabBufferIndexError : public Error {
public:
    GrabBufferIndexError(const std::string &text, uint32_t highestValidIndex);

    uint32_t GetHighestValidIndex() const { return highestValidIndex_; }

private:
    uint32_t highestValidIndex_;
};

} // namespace V4L2
