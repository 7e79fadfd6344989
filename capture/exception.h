#pragma once

#include <stdexcept>
#include <string>

namespace GenTLProducer {

// The producer's own failures.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// A state the producer does not know how to handle.
class InternalError : public Exception {
public:
    explicit InternalError(std::string &&message) : Exception(message) {}
};

} // namespace GenTLProducer
