#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

// The deterministic image a simulated capture node writes: the frame number
// (little-endian) and its complement in the first eight bytes, then bytes
// counting up from the frame number.
void WriteFramePattern(void *data, std::size_t size, uint32_t frameNumber);

// The same image as `lineCount` lines of `lineBytes` bytes, each written
// `bytesPerLine` bytes after the one before, as a driver that pads its lines
// writes it; the padding holds kLinePaddingByte.
void WriteFramePatternInLines(void *data, std::size_t lineBytes, std::size_t bytesPerLine, std::size_t lineCount,
                              uint32_t frameNumber);
constexpr unsigned char kLinePaddingByte = 0xA5;

// The frame number of a buffer written by WriteFramePattern, or none when
// its header is not one.
std::optional<uint32_t> ReadFrameNumber(const void *data, std::size_t size);

// Whether the whole buffer is exactly the pattern of `frameNumber`.
bool MatchesFramePattern(const void *data, std::size_t size, uint32_t frameNumber);

} // namespace sim
