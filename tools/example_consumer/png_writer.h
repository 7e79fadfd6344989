#pragma once

// A PNG file of an RGB image: 8 bits a sample, not interlaced, every row
// unfiltered and compressed with zlib.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/example_consumer/rgb_image.h"

namespace consumer {

// The file's bytes. Throws std::invalid_argument for an empty image or one
// whose pixels do not match its size.
std::vector<uint8_t> EncodePng(const RgbImage &image);

// Writes the file; throws std::runtime_error when it cannot be written.
void WritePng(const std::string &path, const RgbImage &image);

} // namespace consumer
