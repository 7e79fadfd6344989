#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "camera_module/firmware/ap1302_firmware.h"
#include "camera_module/firmware/isp_firmware.h"
#include "sim/camera/isp_boot_checksum.h"
#include "tests/camera_module/simulated_isp_test.h"

namespace camera_module_test {

// A firmware image of a test's own: pseudo-random bytes, and by default the
// simulated ISP's checksum of them.
class TestFirmware final : public Ap1302Firmware {
public:
    TestFirmware(std::size_t length, std::uint64_t firstStageLength, std::optional<std::uint16_t> checksum = {})
        : image_(length), firstStageLength_(firstStageLength)
    {
        std::uint32_t state = 0x12345678;
        for (auto &byte : image_) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        checksum_ = checksum.value_or(sim::ispBootChecksum(image_.data(), image_.size()));
    }

    const char *GetModelName() const override { return "kwM3800-25xne"; }
    std::uint64_t GetReserved1() const override { return 0; }
    const char *GetBuildDate() const override { return "test"; }
    std::int32_t GetReserved3() const override { return -1; }
    std::uint16_t GetChecksum() const override { return checksum_; }
    std::uint64_t GetFirstStageLength() const override { return firstStageLength_; }
    std::uint64_t GetReserved6() const override { return 0; }
    const std::vector<std::uint8_t> &GetImage() const override { return image_; }

private:
    std::vector<std::uint8_t> image_;
    std::uint64_t firstStageLength_;
    std::uint16_t checksum_;
};

// The rows of the PLL table that the tests use.
inline const std::vector<CsiPllEntry> &testPllRows()
{
    static const std::vector<CsiPllEntry> rows = {
        {80.0, 480.0, 48.0, 0x001A0100, 0x00140101, 0x00010008, 0x00010009, 0x00030000, 0x00030005, 0x0003000A,
         0x00010009, 0x0000003E, 0x00010012, 0x000100FF, 0},
        {81.0, 648.0, 48.0, 0x002F0301, 0x00360301, 0x00010003, 0x00010003, 0x00010000, 0x00010005, 0x0003000E,
         0x00010003, 0x0000003E, 0x0000002D, 0x000100FF, 0},
        {444.0, 444.0, 48.0, 0x002F0301, 0x00250301, 0x00010003, 0x00010003, 0x00010000, 0x00030003, 0x00030000,
         0x00010003, 0x0000003E, 0x0000002D, 0x000100FF, 0},
        {1200.0, 1200.0, 48.0, 0x001A0100, 0x00320300, 0x00010008, 0x00010009, 0x00030003, 0x00030006, 0x00030000,
         0x00010009, 0x0000003E, 0x00010030, 0x000100FF, 0},
    };
    return rows;
}

// The ISP's accesses in order, as short texts: "R 0x6002=0x1",
// "W 0x206c=0x7c", and the bootdata writes of one chunk joined as
// "bootdata 0x83f8+7176" (a chunk ends where the window starts over or
// another access comes between).
inline std::vector<std::string> story(const std::vector<sim::IspAccess> &journal)
{
    std::vector<std::string> lines;
    std::optional<std::pair<std::uint16_t, std::size_t>> chunk;
    auto endChunk = [&] {
        if (chunk) {
            char text[48];
            std::snprintf(text, sizeof(text), "bootdata 0x%04x+%zu", chunk->first, chunk->second);
            lines.push_back(text);
        }
        chunk.reset();
    };
    for (const auto &access : journal) {
        const bool bootdata = access.operation == sim::IspAccess::Operation::Write && access.address >= 0x8000 &&
                              access.address < 0xA000 && !access.refused;
        if (bootdata && chunk && access.address != 0x8000) {
            chunk->second += access.width / 8;
            continue;
        }
        endChunk();
        if (bootdata) {
            chunk = std::make_pair(access.address, std::size_t(access.width / 8));
            continue;
        }
        char text[48];
        std::snprintf(text, sizeof(text), "%c 0x%04x=0x%x%s",
                      access.operation == sim::IspAccess::Operation::Read ? 'R' : 'W', access.address, access.value,
                      access.refused ? " refused" : "");
        lines.push_back(text);
    }
    endChunk();
    return lines;
}

inline bool hasWrites(const std::vector<sim::IspAccess> &journal)
{
    for (const auto &access : journal)
        if (access.operation == sim::IspAccess::Operation::Write)
            return true;
    return false;
}

// The firmware upload over the simulated ISP.
class UploadTest : public SimulatedIspTest {
protected:
    bool load(const Ap1302Firmware &firmware) { return load(sources(firmware)); }
    bool load(const IspFirmware::UploadSources &sources)
    {
        return IspFirmware::loadIspFirmware(bench_.isp(), bench_.csi(), sources);
    }
    IspFirmware::UploadSources sources(const Ap1302Firmware &firmware)
    {
        return IspFirmware::UploadSources{firmware, pllTable_, clock_};
    }

    CsiPllTable pllTable_{testPllRows().data(), testPllRows().size(), "test"};
};

} // namespace camera_module_test
