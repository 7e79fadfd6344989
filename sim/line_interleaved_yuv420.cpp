#include "sim/line_interleaved_yuv420.h"

#include <cstddef>
#include <cstring>

namespace sim {

void InterleaveYuv420Lines(const unsigned char *nv12, unsigned char *interleaved, uint32_t width, uint32_t height)
{
    const std::size_t w = width;
    const unsigned char *chromaPlane = nv12 + w * height;
    for (std::size_t pair = 0; pair < height / 2; ++pair) {
        const unsigned char *evenLuma = nv12 + 2 * pair * w;
        const unsigned char *oddLuma = evenLuma + w;
        const unsigned char *chroma = chromaPlane + pair * w;
        unsigned char *linePair = interleaved + 3 * w * pair;
        std::memcpy(linePair, evenLuma, w);
        unsigned char *groups = linePair + w;
        for (std::size_t x = 0; x < w; x += 2) {
            groups[2 * x] = chroma[x];
            groups[2 * x + 1] = oddLuma[x];
            groups[2 * x + 2] = chroma[x + 1];
            groups[2 * x + 3] = oddLuma[x + 1];
        }
    }
}

} // namespace sim
