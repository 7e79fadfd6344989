#pragma once

#include <string>

#include "gentl/framework/i_module.h"

// An interface module with the devices it can reach.
class IInterface : public IModule {
public:
    // pbChanged may be null; iTimeout is in milliseconds.
    virtual int32_t UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout) = 0;
    virtual int32_t GetNumDevices(uint32_t *piNumDevices) = 0;
    virtual int32_t GetDeviceID(uint32_t iIndex, char *sDeviceID, size_t *piSize) = 0;
    virtual int32_t GetDeviceInfo(const char *sDeviceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                  size_t *piSize) = 0;
    virtual int32_t OpenDevice(const char *sDeviceID, int32_t iOpenFlags, void **phDevice) = 0;
    virtual int32_t CloseDevice(const char *sDeviceID) = 0;
    virtual std::string GetID() = 0;
};
