#pragma once

#include <cstdint>

namespace sim {

// The ISP's YUV 4:2:0 output as it arrives on the CSI-2 link, from the NV12
// image (`width` x `height`, both even) it carries: one line pair of
// 3 x `width` bytes for each two lines, holding the even line's luma, then
// the odd line as (Cb, Y, Cr, Y) groups of two pixels: the chroma the pair
// shares and the odd line's luma. `interleaved` holds 1.5 x width x height
// bytes and does not overlap `nv12`.
void InterleaveYuv420Lines(const unsigned char *nv12, unsigned char *interleaved, uint32_t width, uint32_t height);

} // namespace sim
