#pragma once

#include <cstdint>
#include <vector>

namespace consumer {

// An image of 8-bit red, green and blue samples, three bytes a pixel, rows
// from the top without padding.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

} // namespace consumer
