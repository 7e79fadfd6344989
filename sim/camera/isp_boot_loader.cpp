#include "sim/camera/isp_boot_loader.h"

#include <cstdio>

namespace sim {
namespace {

constexpr std::size_t WindowSize = IspBootLoader::WindowEnd - IspBootLoader::WindowStart;

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

} // namespace

std::optional<std::string> IspBootLoader::receive(std::uint16_t address, const std::uint8_t *data, std::size_t length)
{
    if (booted_)
        return "bootdata written to " + hex(address) + " while the firmware runs";
    if (address + length > WindowEnd)
        return "bootdata write of " + std::to_string(length) + " bytes at " + hex(address) +
               " crosses the end of the window at " + hex(WindowEnd);
    const std::uint32_t expected = WindowStart + received_.size() % WindowSize;
    if (address != expected)
        return "bootdata written to " + hex(address) + " where the image continues at " + hex(expected);
    for (std::size_t i = 0; i < length; ++i) {
        const bool damaged = corruptedOffset_ && *corruptedOffset_ == received_.size();
        received_.push_back(damaged ? static_cast<std::uint8_t>(~data[i]) : data[i]);
    }
    return std::nullopt;
}

void IspBootLoader::writeStage(std::uint16_t stage)
{
    pendingStage_ = stage;
    readsUntilEcho_ = echoDelay_;
}

void IspBootLoader::pollStage()
{
    if (!pendingStage_ || readsUntilEcho_ == NeverEchoes)
        return;
    if (readsUntilEcho_ > 0) {
        --readsUntilEcho_;
        return;
    }
    stage_ = *pendingStage_;
    pendingStage_.reset();
    booted_ = booted_ || stage_ == BootFinished;
}

void IspBootLoader::bootWith(std::vector<std::uint8_t> image)
{
    received_ = std::move(image);
    pendingStage_.reset();
    stage_ = BootFinished;
    booted_ = true;
}

} // namespace sim
