#pragma once

#include <string>

namespace GenTLProducer {

// The one camera model this producer serves.
const std::string &SupportedCameraModelName();

} // namespace GenTLProducer
