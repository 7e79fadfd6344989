#pragma once

#include <stdexcept>
#include <string>

// A camera feature the module was built without.
class FeatureNotImplemented : public std::logic_error {
public:
    explicit FeatureNotImplemented(const std::string &message) : std::logic_error(message) {}
};
