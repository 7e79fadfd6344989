#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// A destination buffer of `size` bytes filled with a marker and followed by
// guard bytes of the same marker, to show what a step wrote and that it
// wrote nothing past the buffer.
class GuardedBuffer {
public:
    static constexpr uint8_t kMarker = 0xEE;
    static constexpr std::size_t kGuardBytes = 64;

    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + kGuardBytes, kMarker) {}

    uint8_t *data() { return bytes_.data(); }
    std::vector<uint8_t> Contents() const { return {bytes_.begin(), bytes_.begin() + size_}; }
    bool Untouched() const { return std::all_of(bytes_.begin(), bytes_.end(), IsMarker); }
    bool GuardIntact() const { return std::all_of(bytes_.begin() + size_, bytes_.end(), IsMarker); }

private:
    static bool IsMarker(uint8_t byte) { return byte == kMarker; }

    std::size_t size_;
    std::vector<uint8_t> bytes_;
};

} // namespace testing_support
