/*
 * Declares the transport-layer module's calls: its own information, the refresh and count of its
 * interface list, the ID of an interface by index, and information, opening and closing of an
 * interface by that ID.
 */
#pragma once

#include "gentl/framework/i_module.h"

// The transport-layer (system) module.
class ISystem : public IModule {
public:
    virtual int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    // pbChanged may be null; iTimeout is in milliseconds.
    virtual int32_t UpdateInterfaceList(uint8_t *pbChanged, uint64_t iTimeout) = 0;
    virtual int32_t GetNumInterfaces(uint32_t *piNumIfaces) = 0;
    virtual int32_t GetInterfaceID(uint32_t iIndex, char *sID, size_t *piSize) = 0;
    virtual int32_t GetInterfaceInfo(const char *sIfaceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                     size_t *piSize) = 0;
    virtual int32_t OpenInterface(const char *sIfaceID, void **phIface) = 0;
    virtual int32_t CloseInterface(const char *sIfaceID) = 0;
};
