#include "sim/camera/isp_dma_engine.h"

#include <cstdio>

namespace sim {
namespace {

constexpr std::uint16_t SensorReadRequest = 0x0032;  // MODE 2, SRC 3
constexpr std::uint16_t SensorWriteRequest = 0x0301; // MODE 1, DST 3
// Running after power-up: the streaming bit and the sensor's other reset bits.
constexpr std::uint16_t StreamingRegisterDefault = 0x021C;

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

} // namespace

IspDmaEngine::IspDmaEngine() : sensorBytes_(0x10000, 0)
{
    setSensorRegister(StreamingRegister, StreamingRegisterDefault);
}

IspDmaEngine::Outcome IspDmaEngine::carryOut(const DmaRequest &request, std::uint16_t sensorInterface)
{
    const bool read = request.control == SensorReadRequest;
    if (!read && request.control != SensorWriteRequest)
        return {std::nullopt, "unsupported DMA request DMA_CTRL " + hex(request.control)};
    if (request.size != 1 && request.size != 2)
        return {std::nullopt, "DMA transfer size " + std::to_string(request.size) + " where 1 or 2 bytes fit"};
    const std::uint32_t sensorWord = read ? request.source : request.destination;
    if (auto error = checkSensorWord(sensorWord, sensorInterface))
        return {std::nullopt, error};
    const auto address = static_cast<std::uint16_t>(sensorWord);
    if (read) {
        if (request.destination != DataRegister)
            return {std::nullopt, "DMA read into " + hex(request.destination) + " instead of its data register"};
        std::uint32_t data = 0;
        for (std::uint32_t i = 0; i < request.size; ++i)
            data = (data << 8) | sensorBytes_[static_cast<std::uint16_t>(address + i)];
        return {data << (32 - 8 * request.size), std::nullopt};
    }
    for (std::uint32_t i = 0; i < request.size; ++i)
        sensorBytes_[static_cast<std::uint16_t>(address + i)] =
            static_cast<std::uint8_t>(request.source >> (8 * (request.size - 1 - i)));
    return {};
}

std::optional<std::string> IspDmaEngine::checkSensorWord(std::uint32_t word, std::uint16_t sensorInterface) const
{
    if ((word >> 16) == sensorInterface)
        return std::nullopt;
    return "DMA sensor address word " + hex(word) + " names interface " + hex(word >> 16) + ", the sensor is on " +
           hex(sensorInterface);
}

std::uint16_t IspDmaEngine::sensorRegister(std::uint16_t address) const
{
    return static_cast<std::uint16_t>(sensorBytes_[address] << 8 |
                                      sensorBytes_[static_cast<std::uint16_t>(address + 1)]);
}

void IspDmaEngine::setSensorRegister(std::uint16_t address, std::uint16_t value)
{
    sensorBytes_[address] = static_cast<std::uint8_t>(value >> 8);
    sensorBytes_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(value);
}

} // namespace sim
