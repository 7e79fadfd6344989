#pragma once

#include <string>

namespace GenTLProducer {

// The one camera model this producer serves: discovery accepts only cameras
// of this model, and the library's composition names the producer after it.
const std::string &SupportedCameraModelName();

} // namespace GenTLProducer
