#pragma once

#include <memory>

class IModule;

// The handle table as the framework modules use it: enter a module (kind 0)
// and get its GenTL handle, remove a handle when the module closes.
void* EnterModuleHandle(const std::shared_ptr<IModule>& module);
void RemoveModuleHandle(void* handle);
