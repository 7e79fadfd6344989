// The event source and event exports.

#include <memory>

#include "gentl/framework/i_event_source.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"
#include "gentl/module_export.h"

using namespace gentl;

namespace {

int64_t HandleValue(const void *handle)
{
    return reinterpret_cast<int64_t>(handle);
}

std::shared_ptr<IEventSource> LookupEventSource(void *handle)
{
    return HandleTable::Instance().GetEventSource(HandleValue(handle));
}

std::shared_ptr<IEvent> LookupEvent(void *handle)
{
    return HandleTable::Instance().GetEvent(HandleValue(handle));
}

// The argument checks of the event source exports: `phEvent` when it is
// required, then buffer handles, which have no events.
GC_ERROR EventSourceRefusal(EVENTSRC_HANDLE hEventSrc, bool eventPointerMissing)
{
    if (eventPointerMissing)
        return GC_ERR_INVALID_PARAMETER;
    return IsBufferHandle(HandleValue(hEventSrc)) ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_SUCCESS;
}

} // namespace

GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE *phEvent) noexcept
{
    TraceEntry(Export::GCRegisterEvent, hEventSrc, iEventID, phEvent);
    const GC_ERROR refusal = EventSourceRefusal(hEventSrc, phEvent == nullptr);
    const GC_ERROR status = ModuleFrame(hEventSrc, refusal, LookupEventSource,
                                        [&](IEventSource &source) { return source.RegisterEvent(iEventID, phEvent); });
    return TraceExit(Export::GCRegisterEvent, status);
}

GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) noexcept
{
    TraceEntry(Export::GCUnregisterEvent, hEventSrc, iEventID);
    const GC_ERROR refusal = EventSourceRefusal(hEventSrc, false);
    const GC_ERROR status = ModuleFrame(hEventSrc, refusal, LookupEventSource,
                                        [&](IEventSource &source) { return source.UnregisterEvent(iEventID); });
    return TraceExit(Export::GCUnregisterEvent, status);
}

GC_ERROR EventGetData(EVENT_HANDLE hEvent, void *pBuffer, size_t *piSize, uint64_t iTimeout) noexcept
{
    TraceEntry(Export::EventGetData, hEvent, pBuffer, piSize, iTimeout);
    const GC_ERROR status = ModuleFrame(hEvent, RequirePointers(piSize), LookupEvent,
                                        [&](IEvent &event) { return event.GetData(pBuffer, piSize, iTimeout); });
    return TraceExit(Export::EventGetData, status);
}

GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                      size_t *piSize) noexcept
{
    TraceEntry(Export::EventGetInfo, hEvent, iInfoCmd, piType, pBuffer, piSize);
    const GC_ERROR status = ModuleFrame(hEvent, RequirePointers(piSize, piType), LookupEvent, [&](IEvent &event) {
        return event.GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
    return TraceExit(Export::EventGetInfo, status);
}

GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void *pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                          INFO_DATATYPE *piType, void *pOutBuffer, size_t *piOutSize) noexcept
{
    TraceEntry(Export::EventGetDataInfo, hEvent, pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
    const bool missing = piOutSize == nullptr || pInBuffer == nullptr || iInSize == 0 || piType == nullptr;
    const GC_ERROR refusal = missing ? GC_ERR_INVALID_PARAMETER : GC_ERR_SUCCESS;
    const GC_ERROR status = ModuleFrame(hEvent, refusal, LookupEvent, [&](IEvent &event) {
        return event.GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
    });
    return TraceExit(Export::EventGetDataInfo, status);
}

GC_ERROR EventFlush(EVENT_HANDLE hEvent) noexcept
{
    TraceEntry(Export::EventFlush, hEvent);
    const GC_ERROR status =
        ModuleFrame(hEvent, GC_ERR_SUCCESS, LookupEvent, [](IEvent &event) { return event.Flush(); });
    return TraceExit(Export::EventFlush, status);
}

GC_ERROR EventKill(EVENT_HANDLE hEvent) noexcept
{
    TraceEntry(Export::EventKill, hEvent);
    const GC_ERROR status =
        ModuleFrame(hEvent, GC_ERR_SUCCESS, LookupEvent, [](IEvent &event) { return event.Kill(); });
    return TraceExit(Export::EventKill, status);
}
