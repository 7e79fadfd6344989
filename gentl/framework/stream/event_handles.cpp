/*
 * Thin wrappers over the process-wide HandleTable: a handle is the table's int64 key cast to a
 * pointer, and cast back to remove an entry or look up a module.
 */
#include "gentl/framework/stream/event_handles.h"

#include "gentl/framework/i_module.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"

void *EnterEventHandle(const std::shared_ptr<IEvent> &event)
{
    return reinterpret_cast<void *>(HandleTable::Instance().AddEvent(event));
}

void RemoveEventHandle(void *handle)
{
    HandleTable::Instance().Remove(reinterpret_cast<int64_t>(handle));
}

std::shared_ptr<IModule> FindModule(void *handle)
{
    return HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle));
}
