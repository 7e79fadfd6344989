#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mcm {

class BusDeviceImplementation;

// Reads a NUL-terminated text register of at most maximum bytes in pieces of
// up to 8 bytes, stopping after the piece that holds the terminator.
// readPiece(address, data, length) performs one piece's transfer.
template <typename ReadPiece>
std::string readTextInPieces(ReadPiece readPiece, uint16_t address, int maximum)
{
    constexpr int PieceSize = 8;
    std::vector<char> text(static_cast<std::size_t>(std::max(maximum, 0)));
    for (int done = 0; done < maximum;) {
        const int piece = std::min(PieceSize, maximum - done);
        readPiece(static_cast<uint16_t>(address + done), text.data() + done, piece);
        const bool terminated = std::memchr(text.data() + done, '\0', piece) != nullptr;
        done += piece;
        if (terminated)
            break;
    }
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

// A text register read through a device implementation's windows.
std::string readRegisterString(BusDeviceImplementation &implementation, uint16_t address, int maximum);

} // namespace mcm
