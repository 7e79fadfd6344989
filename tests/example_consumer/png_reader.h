#pragma once

// A PNG file taken apart as the tests check it: its chunks with their CRCs,
// the header, and the image data inflated with zlib.

#include <cstdint>
#include <string>
#include <vector>

namespace example_consumer_test {

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcMatches = false;
};

struct PngFile {
    std::vector<PngChunk> chunks; // in file order
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t interlace = 0;
    // The image data of all IDAT chunks, inflated: a filter byte, then the
    // samples, for each row.
    std::vector<uint8_t> rows;
};

// Throws std::runtime_error when the bytes are not a PNG file: a wrong
// signature, a chunk running past the end, no IHDR first, or image data
// that does not inflate.
PngFile ReadPng(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> ReadFile(const std::string &path);

} // namespace example_consumer_test
