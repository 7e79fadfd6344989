#pragma once

#include <cstddef>
#include <cstdint>

// The ISP firmware image compiled into the library with the descriptor that
// comes with it, and the CSI PLL table of the ISP's clock set-up. Both are
// inputs of the build (data/CMakeLists.txt): by default a synthetic image that
// only boots the simulated ISP, and the PLL table rows known to the sources.
struct EmbeddedIspFirmware {
    const std::uint8_t *bytes;
    std::size_t size;
    const char *modelName;
    std::uint64_t reserved1;
    const char *buildDate;
    std::int32_t reserved3;
    std::uint16_t checksum; // what the ISP reports once the image has booted
    std::uint64_t firstStageLength;
    std::uint64_t reserved6;
    bool synthetic;
    const char *origin; // what the build embedded
};

const EmbeddedIspFirmware &EmbeddedIspFirmwareImage();

// One lane data rate of the ISP's clock set-up and the register values that
// serve it.
struct CsiPllEntry {
    double key; // lane data rate in Mbps
    double secondRate;
    double inputFrequency; // MHz, for REG_6024
    std::uint32_t pll0Divider;
    std::uint32_t pll1Divider;
    std::uint32_t cpuDivider;
    std::uint32_t ipipeDivider;
    std::uint32_t sinfDivider;
    std::uint32_t hinfDivider;
    std::uint32_t hinfMipiDivider;
    std::uint32_t ipDivider;
    std::uint32_t spiDivider;
    std::uint32_t primarySensorDivider;
    std::uint32_t secondarySensorDivider;
    std::uint32_t spare;
};

// The entries in table order (ascending keys).
struct CsiPllTable {
    const CsiPllEntry *entries;
    std::size_t count;
    const char *origin;
};

const CsiPllTable &EmbeddedCsiPllTable();
