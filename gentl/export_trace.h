#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gentl/gentl_api.h"
#include "gentl/trace.h"

namespace gentl {

// The exported GenTL functions, in the order of the trace table.
enum class Export : std::size_t {
    GCGetInfo,
    GCGetLastError,
    GCInitLib,
    GCCloseLib,
    TLOpen,
    TLClose,
    TLGetInfo,
    TLUpdateInterfaceList,
    TLGetNumInterfaces,
    TLGetInterfaceID,
    TLGetInterfaceInfo,
    TLOpenInterface,
    IFClose,
    IFGetInfo,
    IFUpdateDeviceList,
    IFGetNumDevices,
    IFGetDeviceID,
    IFGetDeviceInfo,
    IFOpenDevice,
    IFGetParentTL,
    DevClose,
    DevGetInfo,
    DevGetNumDataStreams,
    DevGetDataStreamID,
    DevGetPort,
    DevOpenDataStream,
    DevGetParentIF,
    DSClose,
    DSGetInfo,
    DSAllocAndAnnounceBuffer,
    DSAnnounceBuffer,
    DSFlushQueue,
    DSGetBufferID,
    DSGetBufferInfo,
    DSQueueBuffer,
    DSRevokeBuffer,
    DSStartAcquisition,
    DSStopAcquisition,
    DSGetBufferChunkData,
    DSGetParentDev,
    DSGetNumBufferParts,
    DSGetBufferPartInfo,
    GCGetPortInfo,
    GCGetPortURL,
    GCGetNumPortURLs,
    GCGetPortURLInfo,
    GCReadPort,
    GCWritePort,
    GCReadPortStacked,
    GCWritePortStacked,
    GCRegisterEvent,
    GCUnregisterEvent,
    EventGetData,
    EventGetInfo,
    EventGetDataInfo,
    EventFlush,
    EventKill,
    Count
};

constexpr std::size_t kExportCount = static_cast<std::size_t>(Export::Count);

// The export's name and the printf format of its parameter line (null for
// the two exports without parameters).
const char *ExportName(Export id);
const char *ParameterFormat(Export id);

// Pointers are traced as %p (void pointers); ID texts traced as '%s' stay
// character pointers, numbers pass unchanged.
template <typename T>
auto TraceArgument(T value)
{
    if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char *>)
        return static_cast<const void *>(value);
    else
        return value;
}

// An ID text of a '%s' parameter: "NULL" for a null pointer.
inline const char *TracedId(const char *id)
{
    return id != nullptr ? id : "NULL";
}

void TraceEntryLine(Export id);

// Entry trace (group 0x400, level 4): "--> Entry to <name>:" and the
// parameter line.
template <typename... Parameters>
void TraceEntry(Export id, Parameters... parameters)
{
    if (!IsTraceEnabled(kTraceCalls, 4))
        return;
    TraceEntryLine(id);
    if constexpr (sizeof...(Parameters) > 0) {
        if (IsTraceEnabled(kTraceCalls, 4))
            TraceLine(ParameterFormat(id), TraceArgument(parameters)...);
    }
}

// Exit trace (group 0x400, level 5): "<-- Exit from <name>:" and the status;
// returns the status.
GC_ERROR TraceExit(Export id, GC_ERROR status);

// Exit trace of the count queries, with the count found at `count` (0 when
// the pointer is null).
GC_ERROR TraceExitWithCount(Export id, GC_ERROR status, const uint32_t *count);

} // namespace gentl
