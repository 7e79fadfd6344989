// The data stream exports.

#include <memory>
#include <utility>

#include "gentl/framework/i_device.h"
#include "gentl/framework/stream/i_stream.h"
#include "gentl/module_export.h"

using namespace gentl;

namespace {

const char *QueueOperationName(ACQ_QUEUE_TYPE operation)
{
    switch (operation) {
    case ACQ_QUEUE_INPUT_TO_OUTPUT:
        return "ACQ_QUEUE_INPUT_TO_OUTPUT";
    case ACQ_QUEUE_OUTPUT_DISCARD:
        return "ACQ_QUEUE_OUTPUT_DISCARD";
    case ACQ_QUEUE_ALL_TO_INPUT:
        return "ACQ_QUEUE_ALL_TO_INPUT";
    case ACQ_QUEUE_UNQUEUED_TO_INPUT:
        return "ACQ_QUEUE_UNQUEUED_TO_INPUT";
    case ACQ_QUEUE_ALL_DISCARD:
        return "ACQ_QUEUE_ALL_DISCARD";
    default:
        return "<...>";
    }
}

// -1009 when an argument that the export requires is missing.
GC_ERROR Missing(bool missing)
{
    return missing ? GC_ERR_INVALID_PARAMETER : GC_ERR_SUCCESS;
}

template <typename Operation>
GC_ERROR StreamFrame(DS_HANDLE hDataStream, GC_ERROR refusal, Operation &&operation) noexcept
{
    return ModuleFrame(hDataStream, refusal, LookupStream, std::forward<Operation>(operation));
}

GC_ERROR CloseThroughDevice(IStream &stream)
{
    const std::shared_ptr<IDevice> device = LookupDevice(stream.GetParent());
    if (!device)
        return GC_ERR_INVALID_HANDLE;
    return device->CloseDataStream(stream.GetID().c_str());
}

} // namespace

GC_ERROR DSClose(DS_HANDLE hDataStream) noexcept
{
    TraceEntry(Export::DSClose, hDataStream);
    return TraceExit(Export::DSClose, StreamFrame(hDataStream, GC_ERR_SUCCESS, CloseThroughDevice));
}

GC_ERROR DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                   size_t *piSize) noexcept
{
    TraceEntry(Export::DSGetInfo, hDataStream, iInfoCmd, piType, pBuffer, piSize);
    const GC_ERROR status = StreamFrame(hDataStream, RequirePointers(piType, piSize), [&](IStream &stream) {
        return stream.GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
    return TraceExit(Export::DSGetInfo, status);
}

GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void *pPrivate, BUFFER_HANDLE *phBuffer) noexcept
{
    TraceEntry(Export::DSAllocAndAnnounceBuffer, hDataStream, iSize, pPrivate, phBuffer);
    const GC_ERROR refusal = Missing(phBuffer == nullptr || iSize == 0);
    const GC_ERROR status = StreamFrame(hDataStream, refusal, [&](IStream &stream) {
        return stream.AllocAndAnnounceBuffer(iSize, pPrivate, phBuffer);
    });
    return TraceExit(Export::DSAllocAndAnnounceBuffer, status);
}

GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void *pBuffer, size_t iSize, void *pPrivate,
                          BUFFER_HANDLE *phBuffer) noexcept
{
    TraceEntry(Export::DSAnnounceBuffer, hDataStream, pBuffer, static_cast<unsigned long long>(iSize), pPrivate,
               phBuffer);
    const GC_ERROR refusal = Missing(phBuffer == nullptr || iSize == 0 || pBuffer == nullptr);
    const GC_ERROR status = StreamFrame(hDataStream, refusal, [&](IStream &stream) {
        return stream.AnnounceBuffer(pBuffer, iSize, pPrivate, phBuffer);
    });
    return TraceExit(Export::DSAnnounceBuffer, status);
}

GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) noexcept
{
    TraceEntry(Export::DSFlushQueue, hDataStream, iOperation, QueueOperationName(iOperation));
    const GC_ERROR status =
        StreamFrame(hDataStream, GC_ERR_SUCCESS, [&](IStream &stream) { return stream.FlushQueue(iOperation); });
    return TraceExit(Export::DSFlushQueue, status);
}

GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE *phBuffer) noexcept
{
    TraceEntry(Export::DSGetBufferID, hDataStream, iIndex, phBuffer);
    const GC_ERROR status = StreamFrame(hDataStream, RequirePointers(phBuffer),
                                        [&](IStream &stream) { return stream.GetBufferID(iIndex, phBuffer); });
    return TraceExit(Export::DSGetBufferID, status);
}

GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                         void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::DSGetBufferInfo, hDataStream, hBuffer, iInfoCmd, piType, pBuffer, piSize);
    const auto allOnes = [](const void *pointer) { return reinterpret_cast<uintptr_t>(pointer) == ~uintptr_t{0}; };
    const GC_ERROR refusal = Missing(piType == nullptr || allOnes(piType) || piSize == nullptr || allOnes(piSize));
    const GC_ERROR status = StreamFrame(hDataStream, refusal, [&](IStream &stream) {
        return stream.GetBufferInfo(hBuffer, iInfoCmd, piType, pBuffer, piSize);
    });
    return TraceExit(Export::DSGetBufferInfo, status);
}

GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) noexcept
{
    TraceEntry(Export::DSQueueBuffer, hDataStream, hBuffer);
    const GC_ERROR refusal = hBuffer == nullptr ? GC_ERR_INVALID_HANDLE : GC_ERR_SUCCESS;
    const GC_ERROR status =
        StreamFrame(hDataStream, refusal, [&](IStream &stream) { return stream.QueueBuffer(hBuffer); });
    return TraceExit(Export::DSQueueBuffer, status);
}

GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void **pBuffer, void **pPrivate) noexcept
{
    TraceEntry(Export::DSRevokeBuffer, hDataStream, hBuffer);
    const GC_ERROR status = StreamFrame(hDataStream, Missing(hBuffer == nullptr), [&](IStream &stream) {
        return stream.RevokeBuffer(hBuffer, pBuffer, pPrivate);
    });
    return TraceExit(Export::DSRevokeBuffer, status);
}

GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) noexcept
{
    TraceEntry(Export::DSStartAcquisition, hDataStream, iStartFlags, iNumToAcquire);
    const GC_ERROR status = StreamFrame(hDataStream, GC_ERR_SUCCESS, [&](IStream &stream) {
        return stream.StartAcquisition(iStartFlags, iNumToAcquire);
    });
    return TraceExit(Export::DSStartAcquisition, status);
}

GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) noexcept
{
    TraceEntry(Export::DSStopAcquisition, hDataStream, iStopFlags);
    const GC_ERROR status =
        StreamFrame(hDataStream, GC_ERR_SUCCESS, [&](IStream &stream) { return stream.StopAcquisition(iStopFlags); });
    return TraceExit(Export::DSStopAcquisition, status);
}

GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA *pChunkData,
                              size_t *piNumChunks) noexcept
{
    TraceEntry(Export::DSGetBufferChunkData, hDataStream, hBuffer, pChunkData, piNumChunks);
    bool threw = false;
    GC_ERROR status = StreamFrame(hDataStream, RequirePointers(piNumChunks), [&](IStream &stream) {
        try {
            return stream.GetBufferChunkData(hBuffer, pChunkData, piNumChunks);
        } catch (...) {
            threw = true;
            throw;
        }
    });
    // A buffer without chunks has no data to work on, even when the stream
    // answered.
    if ((status == GC_ERR_SUCCESS || threw) && *piNumChunks == 0)
        status = StatusLineAndRecord(GC_ERR_NO_DATA);
    return TraceExit(Export::DSGetBufferChunkData, status);
}

GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE *phDevice) noexcept
{
    TraceEntry(Export::DSGetParentDev, hDataStream, phDevice);
    const GC_ERROR status = StreamFrame(hDataStream, RequirePointers(phDevice), [&](IStream &stream) {
        *phDevice = stream.GetParent();
        return GC_ERR_SUCCESS;
    });
    return TraceExit(Export::DSGetParentDev, status);
}

GC_ERROR DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t *piNumParts) noexcept
{
    TraceEntry(Export::DSGetNumBufferParts, hDataStream, hBuffer, piNumParts);
    const GC_ERROR status = StreamFrame(hDataStream, RequirePointers(piNumParts),
                                        [&](IStream &stream) { return stream.GetNumBufferParts(hBuffer, piNumParts); });
    return TraceExit(Export::DSGetNumBufferParts, status);
}

GC_ERROR DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                             BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                             size_t *piSize) noexcept
{
    TraceEntry(Export::DSGetBufferPartInfo, hDataStream, hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize);
    const GC_ERROR status = StreamFrame(hDataStream, RequirePointers(piType, piSize), [&](IStream &stream) {
        return stream.GetBufferPartInfo(hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize);
    });
    return TraceExit(Export::DSGetBufferPartInfo, status);
}
