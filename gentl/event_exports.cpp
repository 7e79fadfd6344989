// The event source and event exports.

#include <memory>

#include "gentl/export_frame.h"
#include "gentl/framework/i_event_source.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"

using namespace gentl;

namespace {

int64_t HandleValue(const void* handle)
{
    return reinterpret_cast<int64_t>(handle);
}

GC_ERROR Missing(bool missing)
{
    return missing ? GC_ERR_INVALID_PARAMETER : GC_ERR_SUCCESS;
}

// Steps 2 to 8 of the frame for the event source exports: initialisation,
// handle, `phEvent` when it is required, buffer handles (which have no
// events), the source lookup and the registration.
template <typename Operation>
GC_ERROR EventSourceFrame(EVENTSRC_HANDLE hEventSrc, GC_ERROR refusal, Operation&& operation)
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (OpenSystemHandle() == nullptr || hEventSrc == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (refusal != GC_ERR_SUCCESS)
        return StatusLineAndRecord(refusal);
    if (IsBufferHandle(HandleValue(hEventSrc)))
        return StatusLineAndRecord(GC_ERR_NOT_IMPLEMENTED);
    return CallGuarded([&]() -> GC_ERROR {
        const std::shared_ptr<IEventSource> source = HandleTable::Instance().GetEventSource(HandleValue(hEventSrc));
        if (!source)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return ModuleStatus(operation(*source));
    });
}

// Steps 2 to 8 of the frame for the event exports.
template <typename Operation>
GC_ERROR EventFrame(EVENT_HANDLE hEvent, GC_ERROR refusal, Operation&& operation)
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (OpenSystemHandle() == nullptr || hEvent == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (refusal != GC_ERR_SUCCESS)
        return StatusLineAndRecord(refusal);
    return CallGuarded([&]() -> GC_ERROR {
        const std::shared_ptr<IEvent> event = HandleTable::Instance().GetEvent(HandleValue(hEvent));
        if (!event)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return ModuleStatus(operation(*event));
    });
}

} // namespace

GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent)
{
    TraceEntry(Export::GCRegisterEvent, hEventSrc, iEventID, phEvent);
    const GC_ERROR status = EventSourceFrame(hEventSrc, Missing(phEvent == nullptr), [&](IEventSource& source) {
        return source.RegisterEvent(iEventID, phEvent);
    });
    return TraceExit(Export::GCRegisterEvent, status);
}

GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID)
{
    TraceEntry(Export::GCUnregisterEvent, hEventSrc, iEventID);
    const GC_ERROR status = EventSourceFrame(hEventSrc, GC_ERR_SUCCESS,
                                             [&](IEventSource& source) { return source.UnregisterEvent(iEventID); });
    return TraceExit(Export::GCUnregisterEvent, status);
}

GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout)
{
    TraceEntry(Export::EventGetData, hEvent, pBuffer, piSize, iTimeout);
    const GC_ERROR status = EventFrame(hEvent, Missing(piSize == nullptr),
                                       [&](IEvent& event) { return event.GetData(pBuffer, piSize, iTimeout); });
    return TraceExit(Export::EventGetData, status);
}

GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                      size_t* piSize)
{
    TraceEntry(Export::EventGetInfo, hEvent, iInfoCmd, piType, pBuffer, piSize);
    const GC_ERROR status = EventFrame(hEvent, Missing(piSize == nullptr || piType == nullptr), [&](IEvent& event) {
        return event.GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
    return TraceExit(Export::EventGetInfo, status);
}

GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                          INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize)
{
    TraceEntry(Export::EventGetDataInfo, hEvent, pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
    const GC_ERROR refusal =
        Missing(piOutSize == nullptr || pInBuffer == nullptr || iInSize == 0 || piType == nullptr);
    const GC_ERROR status = EventFrame(hEvent, refusal, [&](IEvent& event) {
        return event.GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
    });
    return TraceExit(Export::EventGetDataInfo, status);
}

GC_ERROR EventFlush(EVENT_HANDLE hEvent)
{
    TraceEntry(Export::EventFlush, hEvent);
    const GC_ERROR status = EventFrame(hEvent, GC_ERR_SUCCESS, [](IEvent& event) { return event.Flush(); });
    return TraceExit(Export::EventFlush, status);
}

GC_ERROR EventKill(EVENT_HANDLE hEvent)
{
    TraceEntry(Export::EventKill, hEvent);
    const GC_ERROR status = EventFrame(hEvent, GC_ERR_SUCCESS, [](IEvent& event) { return event.Kill(); });
    return TraceExit(Export::EventKill, status);
}
