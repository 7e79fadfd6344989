#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/interface.h"
#include "camera_mcu/mcm_if/mcm_logger.h"
#include "camera_module/firmware/ap1302_firmware.h"
#include "composition/product_composition.h"
#include "data/isp_firmware_data.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/system_info.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/handle_table.h"
#include "gentl/last_error.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_configuration.h"
#include "sim/camera/camera_driver_node.h"
#include "sim/camera/isp_model.h"
#include "tests/capture/board_fixture.h"
#include "tests/logging/scoped_environment.h"

namespace {

using testing_support::camerasOnly;
using testing_support::CoreLogCapture;
using testing_support::OnBoard;

// What the product's composition root hands down, handed down in this
// process.
class ProductComposition : public ::testing::Test {
protected:
    void SetUp() override { composition::ComposeProduct(); }

    static std::string InfoText(IEnumerationInfo &info, int32_t command)
    {
        int32_t type = 0;
        char text[256] = {};
        size_t size = sizeof text;
        EXPECT_EQ(info.GetInfo(command, &type, text, &size), GC_ERR_SUCCESS) << command;
        return text;
    }
};

TEST_F(ProductComposition, TheTransportLayerShowsTheProductsIdentity)
{
    std::shared_ptr<IEnumerationInfo> info = CreateSystemInfo();
    EXPECT_EQ(InfoText(*info, TL_INFO_VENDOR), "Veltra");
    EXPECT_EQ(InfoText(*info, TL_INFO_MODEL), "kwM3800-25xne");
    EXPECT_EQ(InfoText(*info, TL_INFO_VERSION), "2.1.0");
    EXPECT_EQ(InfoText(*info, TL_INFO_DISPLAYNAME), "Veltra XELO GenTL Producer");
}

TEST_F(ProductComposition, TheLogFileIsNamedAfterTheModel)
{
    const std::string path = GenTLProducer::ProducerLogging().Sink().FilePath();
    EXPECT_EQ(path.rfind("/tmp/GenTLProducerLog_kwM3800-25xne_", 0), 0u) << path;
}

TEST_F(ProductComposition, TheEnvironmentSetsTheMicrocontrollerLoggers)
{
    {
        ScopedEnvironment logLevel("LOGLEVEL", "Error;GenTLProducer::McmIF::BusDevice=Debug");
        ::testing::internal::CaptureStderr();
        GenTLProducer::ConfigureLoggingFromEnvironment();
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(McmIF::createLogger("BusDevice::I2C")->isEnabled(McmIF::LoggerLevel::Debug));
    EXPECT_FALSE(McmIF::createRootLogger()->isEnabled(McmIF::LoggerLevel::Warning));
    McmIF::Logging::SetLoggerLevel("", McmIF::LoggerLevel::Warning);
}

// The system module that TLOpen makes opens the camera interface over the
// board's cameras.
TEST_F(ProductComposition, TheSystemModuleOpensTheCameraInterface)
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

// The device of the board's first camera, opened through the system module
// and the camera interface; the status of the device's opening.
GC_ERROR OpenFirstDevice(ISystem &system)
{
    void *hInterface = nullptr;
    EXPECT_EQ(system.OpenInterface("Veltra XELO GenTL Interface Module", &hInterface), GC_ERR_SUCCESS);
    auto interface = HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(hInterface));
    auto *cameraInterface = dynamic_cast<Interface *>(interface.get());
    if (cameraInterface == nullptr)
        return GC_ERR_NOT_INITIALIZED;
    EXPECT_EQ(cameraInterface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    char id[256] = {};
    size_t size = sizeof id;
    EXPECT_EQ(cameraInterface->GetDeviceID(0, id, &size), GC_ERR_SUCCESS);
    void *hDevice = nullptr;
    return cameraInterface->OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDevice);
}

bool HasWrites(const std::vector<sim::IspAccess> &journal)
{
    return std::any_of(journal.begin(), journal.end(), [](const sim::IspAccess &access) {
        return access.operation == sim::IspAccess::Operation::Write;
    });
}

// The interface opens a camera's device as the camera device's Device, over
// the camera module that discovery's factory opens. The product gives no ISP
// the synthetic firmware image: a camera whose ISP is cold does not open,
// nothing is written to the ISP, and the log says why; one whose ISP runs the
// firmware opens. The simulated-board twin boots a cold ISP with it. Closing
// releases every descriptor of the board.
TEST_F(ProductComposition, OnlyTheSimulatedBoardTwinBootsAColdIspWithTheSyntheticImage)
{
    if (!EmbeddedIspFirmwareImage().synthetic)
        GTEST_SKIP() << "the simulated ISP boots the synthetic firmware image only";
    const struct {
        const char *what;
        void (*compose)();
        bool warm;
        bool opens;
    } cases[] = {
        {"the product, cold", composition::ComposeProduct, false, false},
        {"the product, warm", composition::ComposeProduct, true, true},
        {"the twin, cold", composition::ComposeSimulatedBoardTwin, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.compose();
        OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra186, camerasOnly(1)));
        auto &camera = dynamic_cast<sim::CameraDriverNode &>(*onBoard.board().cameras().front().camera);
        const auto isp = std::dynamic_pointer_cast<sim::IspModel>(camera.microcontroller().i2cDevice(0x3C));
        ASSERT_NE(isp, nullptr);
        if (c.warm)
            isp->bootWith(IspFirmware::getFirmware().GetImage());
        isp->clearJournal();
        std::shared_ptr<ISystem> system = CreateSystemModule(CreateSystemInfo());
        system->SetHandle(EnterModuleHandle(system));
        ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
        CoreLogCapture log;

        EXPECT_EQ(OpenFirstDevice(*system) == GC_ERR_SUCCESS, c.opens);
        EXPECT_EQ(isp->firmwareRunning(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(isp->isStalled());
        } else {
            EXPECT_FALSE(HasWrites(isp->journal()));
            const auto messages = log.messages();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto &message) {
                return message.text.find(": Failed to open camera: ISP firmware upload refused: this build embeds no "
                                         "real ISP firmware") != std::string::npos;
            }));
        }

        EXPECT_EQ(system->Close(), GC_ERR_SUCCESS);
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
    }
}

} // namespace
