#include <memory>

#include <gtest/gtest.h>

#include "camera_device/interface.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/system_info.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/handle_table.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::camerasOnly;
using testing_support::OnBoard;

// The system module that TLOpen makes opens the camera interface over the
// board's cameras, as in the product.
TEST(ProductInterface, TheSystemModuleOpensTheCameraInterface)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra186, camerasOnly(2)));
    ASSERT_TRUE(static_cast<bool>(DefaultInterfaceFactory()));
    std::shared_ptr<ISystem> system = CreateSystemModule(CreateSystemInfo());
    system->SetHandle(EnterModuleHandle(system));
    ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);

    void *handle = nullptr;
    ASSERT_EQ(system->OpenInterface("Veltra XELO GenTL Interface Module", &handle), GC_ERR_SUCCESS);
    auto interface =
        std::dynamic_pointer_cast<Interface>(HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle)));
    ASSERT_NE(interface, nullptr);
    ASSERT_EQ(interface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    uint32_t count = 0;
    EXPECT_EQ(interface->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);

    EXPECT_EQ(system->Close(), GC_ERR_SUCCESS);
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
}

} // namespace
