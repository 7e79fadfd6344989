#pragma once

#include <memory>

class IEvent;
class IModule;

// The handle table as the stream and its events use it.

// Enters an event (kind 3) and returns its GenTL handle.
void *EnterEventHandle(const std::shared_ptr<IEvent> &event);
// Forgets an event handle; an unknown handle is no failure.
void RemoveEventHandle(void *handle);
// The module behind a module handle, empty for any other handle.
std::shared_ptr<IModule> FindModule(void *handle);
