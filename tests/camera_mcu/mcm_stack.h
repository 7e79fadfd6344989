/*
 * Helpers shared by the camera microcontroller tests. openBridge builds the bridge over a
 * CameraDriver opened at a path. describe turns recorded driver transfers into compact strings
 * that tests compare with expected lists. McmLogCapture collects McmIF message texts from its
 * construction until its destruction, when it installs a no-op callback.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera_mcu/camera_driver.h"
#include "camera_mcu/mcm_if/mcm_logger.h"
#include "camera_mcu/veltra_camera_driver_bridge.h"
#include "sim/camera/camera_driver_node.h"

namespace mcm::test {

inline std::shared_ptr<IMcmBridge> openBridge(const std::string &path)
{
    return std::make_shared<VeltraCameraDriverBridge>(std::make_shared<CameraDriver>(path));
}

// One driver transfer as "R 0x0400+8" (direction, bus address, length).
inline std::string describe(const sim::DriverTransfer &transfer)
{
    // snprintf truncates rather than overflowing if an address or length is longer than usual.
    char text[32];
    std::snprintf(text, sizeof(text), "%c 0x%04x+%zu", transfer.direction == sim::DriverTransfer::Read ? 'R' : 'W',
                  transfer.address, transfer.length);
    return text;
}

inline std::vector<std::string> describe(const std::vector<sim::DriverTransfer> &transfers)
{
    std::vector<std::string> result;
    for (const auto &transfer : transfers)
        result.push_back(describe(transfer));
    return result;
}

// Collects the messages of the microcontroller stack's loggers while alive.
class McmLogCapture {
public:
    McmLogCapture()
    {
        // The lambda captures this, which is why the destructor installs a callback that captures
        // nothing.
        McmIF::Logging::SetCallback([this](McmIF::LoggingMessage message) {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(message.text);
        });
    }
    ~McmLogCapture()
    {
        McmIF::Logging::SetCallback([](McmIF::LoggingMessage) {});
    }

    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

    // Substring match over a copy taken under the lock, so a message logged meanwhile cannot
    // change the vector being searched.
    bool contains(const std::string &text) const
    {
        for (const auto &logged : texts())
            if (logged.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

} // namespace mcm::test
