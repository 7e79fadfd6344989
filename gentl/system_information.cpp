#include "gentl/system_information.h"

#include <mutex>
#include <utility>

#include "gentl/framework/i_enumeration_info.h"

namespace gentl {
namespace {

std::mutex informationMutex;
std::shared_ptr<IEnumerationInfo> information;

} // namespace

std::shared_ptr<IEnumerationInfo> SystemInformation()
{
    std::lock_guard<std::mutex> lock(informationMutex);
    return information;
}

void SetSystemInformation(std::shared_ptr<IEnumerationInfo> replacement)
{
    std::shared_ptr<IEnumerationInfo> released;
    std::lock_guard<std::mutex> lock(informationMutex);
    released = std::exchange(information, std::move(replacement));
}

} // namespace gentl
