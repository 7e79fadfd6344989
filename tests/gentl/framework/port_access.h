/*
 * Wraps a module's IPort in one-call helpers for tests. Each helper sets up a buffer and a size,
 * makes one port call, and records a non-fatal gtest failure when the call does not return
 * GC_ERR_SUCCESS. It still returns whatever the buffer holds.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gentl/framework/i_port.h"
#include "gentl/gentl_api.h"

// Consumer-side register accesses through a module's port.
namespace port_access {

inline uint32_t ReadUInt32(IPort &port, uint64_t address)
{
    uint32_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(port.ReadPort(address, &value, &size), GC_ERR_SUCCESS);
    return value;
}

inline void WriteUInt32(IPort &port, uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    EXPECT_EQ(port.WritePort(address, &value, &size), GC_ERR_SUCCESS);
}

inline std::string ReadText(IPort &port, uint64_t address, size_t length)
{
    // The extra zero byte past the read length keeps the text terminated even when all length
    // bytes are filled. The conversion to std::string stops at the first NUL, so register padding
    // is dropped.
    std::vector<char> buffer(length + 1, '\0');
    size_t size = length;
    EXPECT_EQ(port.ReadPort(address, buffer.data(), &size), GC_ERR_SUCCESS);
    return buffer.data();
}

inline std::string UrlList(IPort &port)
{
    char buffer[512] = {};
    size_t size = sizeof buffer;
    EXPECT_EQ(port.GetPortURL(buffer, &size), GC_ERR_SUCCESS);
    // Keeps every byte the port reports, so the list's closing NULs are part of the result.
    return std::string(buffer, size);
}

inline std::string PortInfoText(IPort &port, int32_t command)
{
    char buffer[256] = {};
    size_t size = sizeof buffer;
    int32_t type = 0;
    EXPECT_EQ(port.GetPortInfo(command, &type, buffer, &size), GC_ERR_SUCCESS);
    return buffer;
}

inline uint8_t PortInfoFlag(IPort &port, int32_t command)
{
    // 0xFF is neither 0 nor 1, so a flag the call never writes cannot pass for a boolean answer.
    uint8_t flag = 0xFF;
    size_t size = sizeof flag;
    int32_t type = 0;
    EXPECT_EQ(port.GetPortInfo(command, &type, &flag, &size), GC_ERR_SUCCESS);
    return flag;
}

} // namespace port_access
