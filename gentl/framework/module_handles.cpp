// The handle table as the module framework uses it.

#include "gentl/framework/module_handles.h"

#include "gentl/framework/i_module.h"
#include "gentl/handle_table.h"

void *EnterModuleHandle(const std::shared_ptr<IModule> &module)
{
    return reinterpret_cast<void *>(HandleTable::Instance().AddModule(module));
}

void RemoveModuleHandle(void *handle)
{
    HandleTable::Instance().Remove(reinterpret_cast<int64_t>(handle));
}
