#pragma once

#include <memory>

class IDevice;
class IInterface;
class IModule;
class IStream;
class ISystem;

// Typed lookups of module handles: a kind-0 handle whose module is of the
// wanted class, or empty for an unknown handle, a handle of another kind and
// a module of another class.
namespace gentl {

std::shared_ptr<ISystem> LookupSystem(void *handle);
std::shared_ptr<IInterface> LookupInterface(void *handle);
std::shared_ptr<IDevice> LookupDevice(void *handle);
std::shared_ptr<IStream> LookupStream(void *handle);

} // namespace gentl
