#pragma once

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_mcu/mcm_bridge.h"

namespace mcm::test {

// A bridge over 64 KiB of memory that records every call.
class MemoryBridge : public IMcmBridge {
public:
    struct Call {
        char kind; // 'R' read, 'W' write, 'L' lock, 'U' unlock
        uint16_t address = 0;
        int64_t length = 0;
        bool operator==(const Call &other) const
        {
            return kind == other.kind && address == other.address && length == other.length;
        }
    };

    MemoryBridge() : memory_(0x10000, 0) {}

    void write(uint16_t address, const void *data, int64_t length) override
    {
        record({'W', address, length});
        auto *bytes = static_cast<const uint8_t *>(data);
        for (int64_t i = 0; i < length; ++i)
            memory_[static_cast<uint16_t>(address + i)] = bytes[i];
    }

    void read(uint16_t address, void *data, int64_t length) override
    {
        record({'R', address, length});
        auto *bytes = static_cast<uint8_t *>(data);
        for (int64_t i = 0; i < length; ++i)
            bytes[i] = memory_[static_cast<uint16_t>(address + i)];
    }

    void lock() override
    {
        calls_.push_back({'L'});
        ++locked_;
    }

    void unlock() override
    {
        calls_.push_back({'U'});
        --locked_;
    }

    void set(uint16_t address, const std::vector<uint8_t> &bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            memory_[static_cast<uint16_t>(address + i)] = bytes[i];
    }

    std::vector<uint8_t> get(uint16_t address, std::size_t length) const
    {
        std::vector<uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = memory_[static_cast<uint16_t>(address + i)];
        return bytes;
    }

    // The transfer calls only (reads and writes).
    std::vector<Call> transfers() const
    {
        std::vector<Call> result;
        for (const auto &call : calls_)
            if (call.kind == 'R' || call.kind == 'W')
                result.push_back(call);
        return result;
    }

    const std::vector<Call> &calls() const { return calls_; }
    void clear() { calls_.clear(); }
    bool isLocked() const { return locked_ != 0; }
    // The transfer with this index (0 = next) throws.
    void failTransfer(std::size_t index) { failAt_ = transfers().size() + index; }

private:
    void record(const Call &call)
    {
        if (!locked_)
            throw std::logic_error("transfer outside the bridge lock");
        const bool fails = failAt_ && *failAt_ == transfers().size();
        calls_.push_back(call);
        if (fails)
            throw std::runtime_error("injected transfer failure");
    }

    std::vector<uint8_t> memory_;
    std::vector<Call> calls_;
    int locked_ = 0;
    std::optional<std::size_t> failAt_;
};

inline std::ostream &operator<<(std::ostream &stream, const MemoryBridge::Call &call)
{
    return stream << call.kind << "(" << call.address << ", " << call.length << ")";
}

} // namespace mcm::test
