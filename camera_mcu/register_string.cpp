#include "camera_mcu/register_string.h"

#include "camera_mcu/bus_device_implementation.h"

namespace mcm {

std::string readRegisterString(BusDeviceImplementation &implementation, uint16_t address, int maximum)
{
    auto readPiece = [&implementation](uint16_t pieceAddress, void *data, int64_t length) {
        implementation.readBlock(pieceAddress, data, length);
    };
    return readTextInPieces(readPiece, address, maximum);
}

} // namespace mcm
