#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/discovery/create_stream_grabber.h"
#include "gentl/handle_table.h"
#include "tests/camera_device/camera_interface_fixture.h"
#include "tests/gentl/framework/port_access.h"
#include "tests/gentl/framework/product_identity.h"

namespace {

using namespace camera_device_testing;
using GenTLProducer::Camera;
using GenTLProducer::CameraDeviceManager;
using testing_support::camerasOnly;
using testing_support::CoreLogCapture;
using testing_support::OnBoard;
using vellog_0_1_2::vellog::LoggerLevel;

constexpr uint64_t kDeviceSelectorMax = 0x290;
constexpr uint64_t kDeviceID = 0x380;
constexpr uint64_t kDeviceSelector = 0x484;
constexpr uint64_t kDeviceVendorName = 0x488;
constexpr uint64_t kDeviceModelName = 0x4C8;
constexpr uint64_t kDeviceSerialNumber = 0x550;

std::string expectedID(const std::string &serial)
{
    return "Veltra kwM3800-25xne (" + serial + ")";
}

std::vector<std::string> deviceIDs(Interface &interface)
{
    uint32_t count = 0;
    EXPECT_EQ(interface.GetNumDevices(&count), GC_ERR_SUCCESS);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < count; ++i) {
        char id[256] = {};
        size_t size = sizeof id;
        EXPECT_EQ(interface.GetDeviceID(i, id, &size), GC_ERR_SUCCESS);
        ids.emplace_back(id);
    }
    return ids;
}

class CameraInterface : public ::testing::Test {
protected:
    void SetUpBoard(sim::BoardKind kind, const sim::BoardOptions &options,
                    Interface::DeviceModuleFactory devices = CameraOnlyDevices())
    {
        onBoard_ = std::make_unique<OnBoard>(sim::MakeBoard(kind, options));
        interface_ = std::make_shared<Interface>(InterfaceInformation(), nullptr,
                                                 GenTLProducer::CreateCameraDeviceManager(), std::move(devices));
        ASSERT_EQ(interface_->Open(), GC_ERR_SUCCESS);
        interface_->SetHandle(EnterModuleHandle(interface_));
    }

    void TearDown() override
    {
        if (interface_)
            interface_->Close();
    }

    bool update()
    {
        uint8_t changed = 0xFF;
        EXPECT_EQ(interface_->UpdateDeviceList(&changed, 0), GC_ERR_SUCCESS);
        return changed != 0;
    }

    ScopedFakeCameraModules modules_;
    std::unique_ptr<OnBoard> onBoard_;
    std::shared_ptr<Interface> interface_;
};

TEST_F(CameraInterface, ListsTheDiscoveredCamerasInOrder)
{
    SetUpBoard(sim::BoardKind::Tegra194, camerasOnly(3));
    CoreLogCapture log;

    EXPECT_TRUE(update());
    EXPECT_EQ(deviceIDs(*interface_),
              (std::vector<std::string>{expectedID("SIM0000001"), expectedID("SIM0000002"), expectedID("SIM0000003")}));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, "Adding 3 cameras to index"));
    EXPECT_EQ(port_access::ReadUInt32(*interface_, kDeviceSelectorMax), 2u);
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceID, 256), expectedID("SIM0000001"));
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceSerialNumber, 64), "SIM0000001");

    // Later updates find the same cameras and change nothing.
    EXPECT_FALSE(update());
    EXPECT_EQ(deviceIDs(*interface_).size(), 3u);
}

TEST_F(CameraInterface, WithoutCamerasTheListStaysEmpty)
{
    SetUpBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(0));
    EXPECT_FALSE(update());
    EXPECT_TRUE(deviceIDs(*interface_).empty());
    EXPECT_EQ(port_access::ReadUInt32(*interface_, kDeviceSelector), 0u);
    EXPECT_EQ(port_access::ReadUInt32(*interface_, kDeviceSelectorMax), 0u);
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceID, 256), "No device selected");
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceVendorName, 64), "No device selected");
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceModelName, 64), "No device selected");
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceSerialNumber, 64), "No Device selected");
}

TEST_F(CameraInterface, TheSelectorIsKeptWithinTheList)
{
    SetUpBoard(sim::BoardKind::Imx8mm, camerasOnly(2));
    port_access::WriteUInt32(*interface_, kDeviceSelector, 3);
    update();
    EXPECT_EQ(port_access::ReadUInt32(*interface_, kDeviceSelector), 1u);
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceID, 256), expectedID("SIM0000002"));
}

TEST_F(CameraInterface, UpdatingAClosedInterfaceIsRefused)
{
    SetUpBoard(sim::BoardKind::Imx8mm, camerasOnly(1));
    interface_->Close();
    uint8_t changed = 7;
    EXPECT_EQ(interface_->UpdateDeviceList(&changed, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(changed, 7);
    interface_.reset();
}

TEST_F(CameraInterface, OpensAndClosesTheCameraOfTheChosenDevice)
{
    SetUpBoard(sim::BoardKind::Imx8mpVvcam, camerasOnly(2));
    update();
    const auto &placed = onBoard_->board().cameras();

    for (int round = 0; round < 2; ++round) {
        void *handle = nullptr;
        ASSERT_EQ(interface_->OpenDevice(expectedID("SIM0000002").c_str(), DEVICE_ACCESS_CONTROL, &handle),
                  GC_ERR_SUCCESS);
        ASSERT_NE(handle, nullptr);
        auto device = std::dynamic_pointer_cast<CameraOnlyDevice>(
            HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle)));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->camera()->GetDescription().cameraDevicePath, placed[1].cameraPath);
        EXPECT_EQ(modules_.journal().alive, 1);
        EXPECT_EQ(interface_->OpenDevice(expectedID("SIM0000002").c_str(), DEVICE_ACCESS_CONTROL, &handle),
                  GC_ERR_RESOURCE_IN_USE);

        EXPECT_EQ(interface_->CloseDevice(expectedID("SIM0000002").c_str()), GC_ERR_SUCCESS);
        EXPECT_EQ(modules_.journal().alive, 0);
    }
}

TEST_F(CameraInterface, ADeviceThatFailsToOpenLeavesNothingBehind)
{
    SetUpBoard(sim::BoardKind::Imx8mq, camerasOnly(1));
    update();
    GenTLProducer::SetCameraModuleFactory(nullptr); // the camera cannot open
    void *handle = nullptr;
    EXPECT_EQ(interface_->OpenDevice(expectedID("SIM0000001").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_ERROR);
    EXPECT_EQ(handle, nullptr);

    ScopedFakeCameraModules again;
    EXPECT_EQ(interface_->OpenDevice(expectedID("SIM0000001").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(again.journal().alive, 1);
}

// Cameras whose descriptions give one ID: the first keeps it, the others are
// numbered in discovery order, and each entry opens its own camera.
struct SharedSerial {
    const char *driverText; // what the camera driver reports
    const char *serial;     // what the device's ID shows
};

void PrintTo(const SharedSerial &shared, std::ostream *out)
{
    *out << '"' << shared.driverText << '"';
}

class CamerasSharingAnID : public CameraInterface, public ::testing::WithParamInterface<SharedSerial> {
protected:
    std::shared_ptr<CameraOnlyDevice> openDevice(const std::string &id)
    {
        void *handle = nullptr;
        EXPECT_EQ(interface_->OpenDevice(id.c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS) << id;
        return std::dynamic_pointer_cast<CameraOnlyDevice>(
            HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle)));
    }
};

TEST_P(CamerasSharingAnID, GetNumberedEntriesThatKeepTheirCameras)
{
    sim::BoardOptions options = camerasOnly(4);
    for (int i : {0, 1, 3})
        options.cameras[i].serialNumber = GetParam().driverText;
    SetUpBoard(sim::BoardKind::Generic, options);
    const std::string shared = expectedID(GetParam().serial);
    const std::vector<std::string> ids{shared, shared + " #2", expectedID("SIM0000003"), shared + " #3"};

    EXPECT_TRUE(update());
    EXPECT_EQ(deviceIDs(*interface_), ids);
    EXPECT_FALSE(update());
    EXPECT_EQ(deviceIDs(*interface_), ids);

    port_access::WriteUInt32(*interface_, kDeviceSelector, 1);
    EXPECT_EQ(port_access::ReadText(*interface_, kDeviceID, 256), ids[1]);
    char id[256] = {};
    size_t size = sizeof id;
    int32_t type = 0;
    ASSERT_EQ(interface_->GetDeviceInfo(ids[3].c_str(), DEVICE_INFO_ID, &type, id, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(id, ids[3]);

    // Opened last to first, each at once, with updates in between.
    const auto &placed = onBoard_->board().cameras();
    for (size_t i = ids.size(); i-- > 0;) {
        auto device = openDevice(ids[i]);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->camera()->GetDescription().cameraDevicePath, placed[i].cameraPath) << ids[i];
        EXPECT_FALSE(update());
    }
    EXPECT_EQ(modules_.journal().alive, 4);
    EXPECT_EQ(deviceIDs(*interface_), ids);
}

INSTANTIATE_TEST_SUITE_P(Serials, CamerasSharingAnID,
                         ::testing::Values(SharedSerial{"twin", "twin"}, SharedSerial{"", ""},
                                           SharedSerial{"ab:", ""}));

TEST_F(CameraInterface, WithoutDeviceModulesOpeningADeviceFails)
{
    SetUpBoard(sim::BoardKind::Imx8mm, camerasOnly(1), nullptr);
    update();
    void *handle = nullptr;
    EXPECT_THROW(interface_->OpenDevice(expectedID("SIM0000001").c_str(), DEVICE_ACCESS_CONTROL, &handle),
                 GenTLProducer::InternalError);
    EXPECT_EQ(modules_.journal().alive, 0);
}

TEST(CameraInterfaceLifetime, ClosingReleasesTheCamerasAndDiscoveryFailuresEscapeOpen)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(2)));
    std::vector<std::weak_ptr<Camera>> made;
    auto manager = std::make_unique<CameraDeviceManager>(
        V4L2::EnumerateDevices, PlatformPipelineHandlerFactory::CreateBoardHandlers().GetCreators(),
        [](const std::string &path) { return mcm::CameraDriver(path).getDeviceInformation(); },
        [&](std::shared_ptr<PlatformPipelineHandler> handler, const CameraDeviceDescription &description) {
            auto camera = std::make_shared<Camera>(std::move(handler), description, nullptr, nullptr);
            made.push_back(camera);
            return camera;
        });
    auto interface = std::make_shared<Interface>(InterfaceInformation(), nullptr, std::move(manager));
    ASSERT_EQ(interface->Open(), GC_ERR_SUCCESS);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0].expired());
    interface->Close();
    EXPECT_TRUE(made[0].expired());
    EXPECT_TRUE(made[1].expired());

    auto failing = std::make_shared<Interface>(
        InterfaceInformation(), nullptr,
        std::make_unique<CameraDeviceManager>([]() -> V4L2::EnumerateResult { throw std::runtime_error("no /dev"); },
                                              std::vector<PlatformPipelineHandlerCreator>{}, nullptr, nullptr));
    EXPECT_THROW(failing->Open(), std::runtime_error);
}

TEST(CameraInterfaceLateCamera, ACameraWithATakenIDIsAppendedAndShiftsNoEntry)
{
    // The first camera on the board does not answer the first discovery; once
    // it does, a second discovery adds it after the others with the ID of the
    // second camera.
    sim::BoardOptions options = camerasOnly(3);
    options.cameras[0].serialNumber = "twin";
    options.cameras[1].serialNumber = "twin";
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, options));
    ScopedFakeCameraModules modules;
    const auto &placed = onBoard.board().cameras();
    bool lateCameraAnswers = false;
    auto manager = std::make_unique<CameraDeviceManager>(
        V4L2::EnumerateDevices, PlatformPipelineHandlerFactory::CreateBoardHandlers().GetCreators(),
        [&](const std::string &path) {
            if (path == placed[0].cameraPath && !lateCameraAnswers)
                throw std::runtime_error("no answer");
            return mcm::CameraDriver(path).getDeviceInformation();
        },
        [](std::shared_ptr<PlatformPipelineHandler> handler, const CameraDeviceDescription &description) {
            return std::make_shared<Camera>(std::move(handler), description, GenTLProducer::OpenInstalledCameraModule,
                                            GenTLProducer::CreateStreamGrabber);
        });
    CameraDeviceManager &discovery = *manager;
    auto interface =
        std::make_shared<Interface>(InterfaceInformation(), nullptr, std::move(manager), CameraOnlyDevices());
    ASSERT_EQ(interface->Open(), GC_ERR_SUCCESS);
    interface->SetHandle(EnterModuleHandle(interface));
    uint8_t changed = 0;
    ASSERT_EQ(interface->UpdateDeviceList(&changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(deviceIDs(*interface), (std::vector<std::string>{expectedID("twin"), expectedID("SIM0000003")}));

    lateCameraAnswers = true;
    discovery.FindCameraDevices();
    ASSERT_EQ(interface->UpdateDeviceList(&changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    const std::vector<std::string> ids{expectedID("twin"), expectedID("SIM0000003"), expectedID("twin") + " #2"};
    EXPECT_EQ(deviceIDs(*interface), ids);

    const std::vector<std::string> paths{placed[1].cameraPath, placed[2].cameraPath, placed[0].cameraPath};
    for (size_t i = 0; i < ids.size(); ++i) {
        void *handle = nullptr;
        ASSERT_EQ(interface->OpenDevice(ids[i].c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS) << ids[i];
        auto device = std::dynamic_pointer_cast<CameraOnlyDevice>(
            HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(handle)));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->camera()->GetDescription().cameraDevicePath, paths[i]) << ids[i];
    }
    interface->Close();
}

TEST(CameraInterfaceLifetime, ThePortSaysWhichInterfaceItIs)
{
    InstallProductIdentity();
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(0)));
    auto interface =
        std::make_shared<Interface>(InterfaceInformation(), nullptr, GenTLProducer::CreateCameraDeviceManager());
    ASSERT_EQ(interface->Open(), GC_ERR_SUCCESS);
    EXPECT_EQ(port_access::PortInfoText(*interface, PORT_INFO_ID), kInterfaceID);
    EXPECT_EQ(port_access::PortInfoText(*interface, PORT_INFO_MODULE), "TLInterface");
    EXPECT_EQ(port_access::PortInfoText(*interface, PORT_INFO_PORTNAME), "InterfacePort");
    EXPECT_EQ(port_access::PortInfoText(*interface, PORT_INFO_MODEL), "XELO");
    EXPECT_EQ(port_access::PortInfoText(*interface, PORT_INFO_VERSION), "2.1.0");
    EXPECT_EQ(port_access::UrlList(*interface).rfind("local:///GenTLInterface.xml;700;", 0), 0u);
    interface->Close();
}

} // namespace
