// Linked whole into the test twin of the producer library: when the library
// loads, the system module's interface factory starts making the fake
// cameras' interface.

#include "gentl/framework/system_mcm.h"
#include "tests/consumer/fake_cameras/fake_cameras.h"

namespace {

struct InstallFakeCameras {
    InstallFakeCameras()
    {
        SetDefaultInterfaceFactory([](std::shared_ptr<IEnumerationInfo> info, void *hSystem) {
            return std::make_shared<fake_cameras::Interface>(std::move(info), hSystem);
        });
    }
};

const InstallFakeCameras installFakeCameras;

} // namespace
