#pragma once

#include <cstddef>
#include <cstdint>

// A GenTL event: a consumer thread waits for it with a timeout and reads its
// data. Timeouts are in milliseconds; all ones waits without limit.
class IEvent {
public:
    virtual int32_t GetData(void *pBuffer, size_t *piSize, uint64_t iTimeout) = 0;
    virtual int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t GetDataInfo(const void *pInBuffer, size_t iInSize, int32_t iInfoCmd, int32_t *piType,
                                void *pOutBuffer, size_t *piOutSize) = 0;
    virtual int32_t Flush() = 0;
    virtual int32_t Kill() = 0;
    virtual ~IEvent() = default;
};
