#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

// The line-interleaved 4:2:0 frame of `width` x `height` pixels at `source`
// rewritten as NV12, the plain way: each even line byte by byte, each odd
// line one (Cb, Y, Cr, Y) group at a time.
inline std::vector<uint8_t> ReferenceNv12(const uint8_t *source, uint32_t width, uint32_t height)
{
    const std::size_t w = width;
    std::vector<uint8_t> nv12(w * height + w * height / 2);
    uint8_t *lumaPlane = nv12.data();
    uint8_t *chromaPlane = nv12.data() + w * height;
    for (std::size_t pair = 0; pair < height / 2; ++pair) {
        const uint8_t *evenLine = source + 3 * w * pair;
        const uint8_t *oddLine = evenLine + w;
        uint8_t *evenLuma = lumaPlane + 2 * pair * w;
        uint8_t *oddLuma = evenLuma + w;
        uint8_t *chroma = chromaPlane + pair * w;
        for (std::size_t x = 0; x < w; ++x)
            evenLuma[x] = evenLine[x];
        for (std::size_t group = 0; group < w / 2; ++group) {
            const uint8_t *bytes = oddLine + 4 * group;
            chroma[2 * group] = bytes[0];
            oddLuma[2 * group] = bytes[1];
            chroma[2 * group + 1] = bytes[2];
            oddLuma[2 * group + 1] = bytes[3];
        }
    }
    return nv12;
}

// `count` bytes of a fixed pseudo-random sequence.
inline std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed = 19)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

} // namespace testing_support
