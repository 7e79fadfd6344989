/*
 * Splits reads and writes over the microcontroller bridge into chunks no longer than the
 * configured maximum for their direction. The bridge stays locked from the first chunk to the
 * last, so the chunks of one transfer go out as one locked sequence. The lock is released even
 * when a chunk throws.
 */
#include "camera_mcu/chunked_connection.h"

#include <algorithm>
#include <limits>

namespace mcm {
namespace {

// Locks the bridge for one whole transfer.
class BridgeLock {
public:
    explicit BridgeLock(IMcmBridge &bridge) : bridge_(bridge) { bridge_.lock(); }
    ~BridgeLock() { bridge_.unlock(); }
    BridgeLock(const BridgeLock &) = delete;
    BridgeLock &operator=(const BridgeLock &) = delete;

private:
    IMcmBridge &bridge_;
};

int64_t chunkLimit(int64_t maxLength)
{
    // A maximum of 0 means no limit, so the whole transfer is one chunk.
    return maxLength == 0 ? std::numeric_limits<int64_t>::max() : maxLength;
}

// Calls transferChunk(address, offset, size) for each chunk, advancing the
// bus address with 16-bit wrap.
template <typename TransferChunk>
void transferInChunks(IMcmBridge &bridge, uint16_t address, int64_t length, int64_t maxLength,
                      TransferChunk transferChunk)
{
    BridgeLock lock(bridge);
    const int64_t limit = chunkLimit(maxLength);
    // A length of 600 with a maximum of 256 gives chunks of 256, 256 and 88 bytes at address,
    // address + 256 and address + 512. A length of 0 or less transfers nothing but still locks and
    // unlocks the bridge.
    for (int64_t offset = 0; offset < length;) {
        const int64_t chunk = std::min(length - offset, limit);
        transferChunk(address, offset, chunk);
        // Wraps past 0xFFFF: after a chunk of 0x100 bytes from 0xFF80, the next chunk starts at
        // 0x0080.
        address = static_cast<uint16_t>(address + chunk);
        offset += chunk;
    }
}

} // namespace

ChunkedConnection::ChunkedConnection(std::shared_ptr<IMcmBridge> bridge, int64_t maxReadLength, int64_t maxWriteLength)
    : bridge_(std::move(bridge)), maxReadLength_(maxReadLength), maxWriteLength_(maxWriteLength)
{
}

void ChunkedConnection::write(uint16_t address, const void *data, int64_t length)
{
    auto *bytes = static_cast<const uint8_t *>(data);
    transferInChunks(*bridge_, address, length, maxWriteLength_,
                     [&](uint16_t chunkAddress, int64_t offset, int64_t chunk) {
                         bridge_->write(chunkAddress, bytes + offset, chunk);
                     });
}

void ChunkedConnection::read(uint16_t address, void *data, int64_t length)
{
    auto *bytes = static_cast<uint8_t *>(data);
    transferInChunks(*bridge_, address, length, maxReadLength_,
                     [&](uint16_t chunkAddress, int64_t offset, int64_t chunk) {
                         bridge_->read(chunkAddress, bytes + offset, chunk);
                     });
}

} // namespace mcm
