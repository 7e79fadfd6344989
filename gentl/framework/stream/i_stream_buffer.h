#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/framework/i_module.h"
#include "gentl/gentl_api.h"

// A buffer module: one consumer buffer of a data stream with its memory, the
// consumer's private pointer and the frame information of the acquisition
// that filled it. A buffer has no port and no events.
class IStreamBuffer : public IModule {
public:
    using IModule::Open;

    // Takes the buffer into use: null memory makes the buffer allocate `size`
    // bytes itself.
    virtual int32_t Open(uint64_t size, void *memory, void *pPrivate) = 0;
    virtual int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t GetChunkData(SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks) = 0;
    virtual int32_t GetNumParts(uint32_t *piNumParts) = 0;
    virtual int32_t GetPartInfo(uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                size_t *piSize) = 0;
    virtual void *GetBase() = 0;
    virtual void *GetPrivate() = 0;
    virtual bool IsProducerAllocated() = 0;
    virtual void ResetFrameInfo() = 0;
};
