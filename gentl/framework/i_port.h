#pragma once

#include <cstddef>
#include <cstdint>

// A GenTL port: its URL records, its information and its register space.
// Statuses are GenTL status codes.
class IPort {
public:
    virtual ~IPort() = default;

    virtual int32_t GetNumPortURLs(uint32_t *piNumURLs) = 0;
    virtual int32_t GetPortInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t GetPortURL(char *sURL, size_t *piSize) = 0;
    virtual int32_t GetPortURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                   size_t *piSize) = 0;
    virtual int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) = 0;
    virtual int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) = 0;
};
