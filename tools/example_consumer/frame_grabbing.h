#pragma once

// The example consumer's grab: frames from the first camera of the loaded
// producer, the progress about once a second and a summary, then the last
// complete frame saved as a PNG picture.

#include <cstdint>
#include <string>

#include "tools/producer_loader/producer_library.h"

namespace consumer {

struct GrabOptions {
    uint64_t frames = 90;
    std::string picturePath = "last-frame.png";
    // How long to wait for a frame before giving up.
    uint64_t frameTimeoutMs = 5000;
};

// Grabs with the library initialised; true when the picture was written.
// Prints what happens, failures included.
bool GrabFrames(const ProducerFunctions &gentl, const GrabOptions &options);

} // namespace consumer
