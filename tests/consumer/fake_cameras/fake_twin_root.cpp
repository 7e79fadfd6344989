// The composition root of the test twin, VeltraXeloGenTL-fake.cti: the
// product's identity and logging, with the fake cameras' interface as the
// system module's interface factory.

#include "composition/product_composition.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/library_composition.h"
#include "tests/consumer/fake_cameras/fake_cameras.h"

void gentl::ComposeLibrary()
{
    composition::ComposeIdentityAndLogging();
    SetDefaultInterfaceFactory([](std::shared_ptr<IEnumerationInfo> info, void *hSystem) {
        return std::make_shared<fake_cameras::Interface>(std::move(info), hSystem);
    });
}
