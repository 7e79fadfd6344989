#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The simulated ISP's boot loader as the host sees it: the boot-stage
// register, which echoes each stage written (optionally only after some
// reads), and the 8 KiB bootdata window, which takes the image in order. The
// boot ends when the stage 0xFFFF is echoed.
class IspBootLoader {
public:
    static constexpr std::uint16_t WindowStart = 0x8000;
    static constexpr std::uint32_t WindowEnd = 0xA000; // first address past the window
    static constexpr std::uint16_t BootFinished = 0xFFFF;
    static constexpr unsigned NeverEchoes = UINT_MAX;

    static bool inWindow(std::uint16_t address) { return address >= WindowStart && address < WindowEnd; }

    // Takes bytes written to the window; the window is a ring through which
    // the image passes in order, so each transfer must continue where the
    // last one ended. Returns what was wrong when it refuses the transfer.
    std::optional<std::string> receive(std::uint16_t address, const std::uint8_t *data, std::size_t length);

    void writeStage(std::uint16_t stage);
    // One read of the stage register: a pending stage is echoed once its
    // delay has passed.
    void pollStage();
    std::uint16_t stage() const { return stage_; }
    bool booted() const { return booted_; }
    const std::vector<std::uint8_t> &received() const { return received_; }

    // As if `image` had been uploaded and booted.
    void bootWith(std::vector<std::uint8_t> image);

    // The reads of the stage register that still find the old stage after a
    // write (NeverEchoes: the stage is never echoed).
    void setEchoDelay(unsigned reads) { echoDelay_ = reads; }
    // The byte that arrives at this image offset is damaged on the way in.
    void corruptAt(std::size_t offset) { corruptedOffset_ = offset; }

private:
    std::uint16_t stage_ = 0;
    std::optional<std::uint16_t> pendingStage_;
    unsigned readsUntilEcho_ = 0;
    unsigned echoDelay_ = 0;
    bool booted_ = false;
    std::vector<std::uint8_t> received_;
    std::optional<std::size_t> corruptedOffset_;
};

} // namespace sim
