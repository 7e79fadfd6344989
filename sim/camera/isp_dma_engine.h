#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A transfer as the host programmed it before starting it.
struct DmaRequest {
    std::uint16_t control;     // DMA_CTRL as written
    std::uint32_t source;      // REG_60A0
    std::uint32_t destination; // REG_60A4
    std::uint32_t size;        // REG_60A8, bytes
};

// The simulated ISP's DMA engine towards the image sensor, whose 16-bit
// registers (big-endian, byte-addressed) it holds. It knows the two
// transfers the ISP offers between its own data register and the sensor:
// a read (MODE 2, SRC 3) from the sensor address word in REG_60A0 into
// REG_60A4, left-aligned, and a write (MODE 1, DST 3) of REG_60A0's low
// bytes to the sensor address word in REG_60A4. A sensor address word holds
// the sensor interface word in bits 31:16 and the register in bits 15:0.
class IspDmaEngine {
public:
    static constexpr std::uint16_t DataRegister = 0x60A4;
    static constexpr std::uint16_t StreamingRegister = 0x301A; // bit 2: streaming

    IspDmaEngine();

    struct Outcome {
        std::optional<std::uint32_t> dataRegister; // REG_60A4 after a read
        std::optional<std::string> error;
    };
    // Carries the request out against the sensor on `sensorInterface`.
    Outcome carryOut(const DmaRequest &request, std::uint16_t sensorInterface);

    std::uint16_t sensorRegister(std::uint16_t address) const;
    void setSensorRegister(std::uint16_t address, std::uint16_t value);

private:
    std::optional<std::string> checkSensorWord(std::uint32_t word, std::uint16_t sensorInterface) const;

    std::vector<std::uint8_t> sensorBytes_;
};

} // namespace sim
