#pragma once

#include <cstdint>
#include <memory>

#include "gentl/gentl_api.h"

class IModule;

// The handle table as the framework modules use it: enter a module (kind 0)
// and get its GenTL handle, remove a handle when the module closes.
void *EnterModuleHandle(const std::shared_ptr<IModule> &module);
void RemoveModuleHandle(void *handle);

// Opens a child module made for a module list entry, enters it in the handle
// table, stores it in `slot` and writes its handle; returns the Open status
// and leaves everything as it was when the open fails.
template <typename Module, typename Slot>
int32_t OpenAndEnterModule(const std::shared_ptr<Module> &module, std::shared_ptr<Slot> &slot, void **phModule)
{
    const int32_t status = module->Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    void *handle = EnterModuleHandle(module);
    module->SetHandle(handle);
    slot = module;
    *phModule = handle;
    return GC_ERR_SUCCESS;
}
