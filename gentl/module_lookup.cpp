#include "gentl/module_lookup.h"

#include "gentl/framework/i_device.h"
#include "gentl/framework/i_interface.h"
#include "gentl/framework/i_system.h"
#include "gentl/framework/stream/i_stream.h"
#include "gentl/handle_table.h"

namespace gentl {
namespace {

template <typename Module>
std::shared_ptr<Module> LookupModule(void *handle)
{
    return std::dynamic_pointer_cast<Module>(HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle)));
}

} // namespace

std::shared_ptr<ISystem> LookupSystem(void *handle)
{
    return LookupModule<ISystem>(handle);
}

std::shared_ptr<IInterface> LookupInterface(void *handle)
{
    return LookupModule<IInterface>(handle);
}

std::shared_ptr<IDevice> LookupDevice(void *handle)
{
    return LookupModule<IDevice>(handle);
}

std::shared_ptr<IStream> LookupStream(void *handle)
{
    return LookupModule<IStream>(handle);
}

} // namespace gentl
