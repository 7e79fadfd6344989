#pragma once

#include <string>

#include "capture/exception.h"

namespace V4L2 {

// A media device whose graph cannot be read.
class MediaDeviceError : public GenTLProducer::Exception {
public:
    explicit MediaDeviceError(const std::string &text);
    // what() reads "<text>: <strerror of errorNumber>".
    MediaDeviceError(int errorNumber, const std::string &text);
};

} // namespace V4L2
