#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "camera_device/registers/register_map.h"
#include "camera_device/registers/stored_register.h"

// What the camera answers to a register's apply call, and how often it was asked.
struct CameraCall {
    int calls = 0;
    uint16_t answer = 0;

    template <typename Stored>
    std::function<uint16_t(Stored &)> Apply()
    {
        return [this](Stored &) {
            ++calls;
            return answer;
        };
    }
};

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

inline std::vector<uint8_t> Read(IRegister &reg, uint32_t offset, uint32_t length, uint16_t &status)
{
    std::vector<uint8_t> bytes(length, 0xAA);
    status = reg.read(offset, bytes.data(), length);
    return bytes;
}

inline uint16_t WriteWord(IRegister &reg, uint32_t offset, uint32_t word)
{
    const std::vector<uint8_t> bytes = Words({word});
    return reg.write(offset, bytes.data(), 4);
}
