#pragma once

namespace GenTLProducer {

// The one camera model this producer serves: discovery accepts only cameras
// of this model, and the library's composition names the producer after it.
constexpr const char *kSupportedCameraModelName = "kwM3800-25xne";

} // namespace GenTLProducer
