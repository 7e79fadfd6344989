#pragma once

#include <cstdint>
#include <memory>

#include "camera_mcu/mcm_bridge.h"

namespace mcm {

// A bridge with the microcontroller's transfer limits. Each transfer runs
// under one bridge lock and is cut into chunks of at most the limit; a limit
// of 0 means no limit.
class ChunkedConnection {
public:
    explicit ChunkedConnection(std::shared_ptr<IMcmBridge> bridge, int64_t maxReadLength = 0,
                               int64_t maxWriteLength = 0);

    void write(uint16_t address, const void *data, int64_t length);
    void read(uint16_t address, void *data, int64_t length);

    const std::shared_ptr<IMcmBridge> &bridge() const { return bridge_; }
    int64_t maxReadLength() const { return maxReadLength_; }
    int64_t maxWriteLength() const { return maxWriteLength_; }
    void setMaxReadLength(int64_t length) { maxReadLength_ = length; }
    void setMaxWriteLength(int64_t length) { maxWriteLength_ = length; }

private:
    std::shared_ptr<IMcmBridge> bridge_;
    int64_t maxReadLength_;
    int64_t maxWriteLength_;
};

} // namespace mcm
