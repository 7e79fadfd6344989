#pragma once

#include <string>

#include "gentl/framework/i_module.h"

// A device module with its data streams and its remote-device port.
class IDevice : public IModule {
public:
    virtual int32_t GetNumDataStreams(uint32_t *piNumDataStreams) = 0;
    virtual int32_t GetDataStreamID(uint32_t iIndex, char *sDataStreamID, size_t *piSize) = 0;
    // The handle of the remote-device port.
    virtual int32_t GetPort(void **phRemoteDevice) = 0;
    virtual int32_t OpenDataStream(const char *sDataStreamID, void **phDataStream) = 0;
    virtual int32_t CloseDataStream(const char *sDataStreamID) = 0;
    // GenTL DEVICE_ACCESS_STATUS.
    virtual int32_t GetAccessStatus() = 0;
    virtual std::string GetID() = 0;
};
