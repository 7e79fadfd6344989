#include "sim/frame_pattern.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::size_t kHeaderSize = 8;

void encodeHeader(unsigned char *header, uint32_t frameNumber)
{
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(frameNumber >> (8 * i));
        header[4 + i] = static_cast<unsigned char>(~frameNumber >> (8 * i));
    }
}

unsigned char bodyByte(std::size_t offset, uint32_t frameNumber)
{
    return static_cast<unsigned char>(frameNumber + offset);
}

} // namespace

void WriteFramePattern(void *data, std::size_t size, uint32_t frameNumber)
{
    auto *bytes = static_cast<unsigned char *>(data);
    unsigned char header[kHeaderSize];
    encodeHeader(header, frameNumber);
    std::memcpy(bytes, header, size < kHeaderSize ? size : kHeaderSize);
    // The body repeats every 256 bytes: write one period, then copy it on.
    std::size_t end = std::min(size, kHeaderSize + 256);
    for (std::size_t offset = kHeaderSize; offset < end; ++offset)
        bytes[offset] = bodyByte(offset, frameNumber);
    for (std::size_t offset = end; offset < size;) {
        // What is written of the body is a whole number of periods.
        std::size_t chunk = std::min(offset - kHeaderSize, size - offset);
        std::memcpy(bytes + offset, bytes + kHeaderSize, chunk);
        offset += chunk;
    }
}

void WriteFramePatternInLines(void *data, std::size_t lineBytes, std::size_t bytesPerLine, std::size_t lineCount,
                              uint32_t frameNumber)
{
    if (bytesPerLine == lineBytes || lineBytes == 0) {
        WriteFramePattern(data, lineBytes * lineCount, frameNumber);
        return;
    }
    // The body's bytes count up modulo 256: each line is copied from a ramp.
    unsigned char ramp[512];
    for (std::size_t i = 0; i < sizeof(ramp); ++i)
        ramp[i] = static_cast<unsigned char>(i);
    auto *bytes = static_cast<unsigned char *>(data);
    for (std::size_t line = 0; line < lineCount; ++line) {
        unsigned char *out = bytes + line * bytesPerLine;
        const std::size_t packed = line * lineBytes;
        for (std::size_t done = 0; done < lineBytes;) {
            std::size_t chunk = std::min<std::size_t>(256, lineBytes - done);
            std::memcpy(out + done, ramp + bodyByte(packed + done, frameNumber), chunk);
            done += chunk;
        }
        std::memset(out + lineBytes, kLinePaddingByte, bytesPerLine - lineBytes);
    }
    unsigned char header[kHeaderSize];
    encodeHeader(header, frameNumber);
    for (std::size_t i = 0; i < kHeaderSize && i < lineBytes * lineCount; ++i)
        bytes[i / lineBytes * bytesPerLine + i % lineBytes] = header[i];
}

std::optional<uint32_t> ReadFrameNumber(const void *data, std::size_t size)
{
    if (size < kHeaderSize)
        return std::nullopt;
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint32_t frameNumber = 0;
    for (int i = 0; i < 4; ++i)
        frameNumber |= uint32_t{bytes[i]} << (8 * i);
    unsigned char header[kHeaderSize];
    encodeHeader(header, frameNumber);
    if (std::memcmp(header, bytes, kHeaderSize) != 0)
        return std::nullopt;
    return frameNumber;
}

bool MatchesFramePattern(const void *data, std::size_t size, uint32_t frameNumber)
{
    if (ReadFrameNumber(data, size) != frameNumber)
        return false;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t offset = kHeaderSize; offset < size; ++offset)
        if (bytes[offset] != bodyByte(offset, frameNumber))
            return false;
    return true;
}

} // namespace sim
