#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gentl/framework/i_module.h"
#include "gentl/gentl_api.h"

// A data stream module: buffers announced by the consumer travel through its
// queues into the acquisition engine and back out as delivered buffers.
// Buffer handles are the values the stream hands out for its buffers.
class IStream : public IModule {
public:
    virtual int32_t AllocAndAnnounceBuffer(uint64_t iSize, void *pPrivate, void **phBuffer) = 0;
    virtual int32_t AnnounceBuffer(void *pBuffer, uint64_t iSize, void *pPrivate, void **phBuffer) = 0;
    virtual int32_t RevokeBuffer(void *hBuffer, void **pBuffer, void **pPrivate) = 0;
    virtual int32_t GetBufferID(uint32_t iIndex, void **phBuffer) = 0;
    virtual int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t QueueBuffer(void *hBuffer) = 0;
    virtual int32_t FlushQueue(int32_t iOperation) = 0;
    virtual int32_t StartAcquisition(int32_t iStartFlags, uint64_t iNumToAcquire) = 0;
    virtual int32_t StopAcquisition(int32_t iStopFlags) = 0;
    virtual int32_t GetBufferInfo(void *hBuffer, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t GetBufferChunkData(void *hBuffer, SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks) = 0;
    // The data read of the new-buffer event: the next delivered buffer as a
    // new-buffer record {buffer handle, private pointer}.
    virtual int32_t FetchDeliveredBuffer(void *pRecord, size_t *piSize) = 0;
    virtual int32_t GetNumBufferParts(void *hBuffer, uint32_t *piNumParts) = 0;
    virtual int32_t GetBufferPartInfo(void *hBuffer, uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType,
                                      void *pBuffer, size_t *piSize) = 0;
    virtual std::string GetID() = 0;
};
