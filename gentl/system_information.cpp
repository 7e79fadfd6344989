#include "gentl/system_information.h"

#include <mutex>
#include <utility>

#include "gentl/framework/i_enumeration_info.h"
#include "platform/never_destroyed.h"

namespace gentl {
namespace {

std::mutex informationMutex;
// Never destroyed: a consumer thread may ask for it, or GCCloseLib drop it,
// while the process ends.
platform::NeverDestroyed<std::shared_ptr<IEnumerationInfo>> information;

} // namespace

std::shared_ptr<IEnumerationInfo> SystemInformation()
{
    std::lock_guard<std::mutex> lock(informationMutex);
    return information.get();
}

void SetSystemInformation(std::shared_ptr<IEnumerationInfo> replacement)
{
    std::shared_ptr<IEnumerationInfo> released;
    std::lock_guard<std::mutex> lock(informationMutex);
    released = std::exchange(information.get(), std::move(replacement));
}

} // namespace gentl
