#pragma once

#include <memory>

class IEnumerationInfo;

// The transport layer's information object: made by GCInitLib, dropped by
// GCCloseLib; kept until the process ends if GCCloseLib never ran.
namespace gentl {

std::shared_ptr<IEnumerationInfo> SystemInformation();
void SetSystemInformation(std::shared_ptr<IEnumerationInfo> information);

} // namespace gentl
