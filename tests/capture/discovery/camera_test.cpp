#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/discovery/camera.h"
#include "capture/discovery/camera_device_manager.h"
#include "capture/discovery/camera_module_factory.h"
#include "capture/discovery/create_stream_grabber.h"
#include "capture/pipeline/imx8mm/imx8mm.h"
#include "capture/pipeline/imx8mp_vvcam/imx8mp_vvcam.h"
#include "capture/v4l2/error.h"
#include "tests/capture/board_fixture.h"
#include "tests/capture/discovery/fake_camera_module.h"

namespace {

using discovery_testing::FakeCameraModule;
using discovery_testing::InertGrabber;
using discovery_testing::ModuleJournal;
using GenTLProducer::Camera;
using testing_support::BoardTestName;
using testing_support::camerasOnly;
using testing_support::CoreLogCapture;
using testing_support::OnBoard;
using vellog_0_1_2::vellog::LoggerLevel;
using Events = std::vector<std::string>;

class ScriptedHandler final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "scripted"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &) override { return {}; }
    void PrepareCaptureDevice(std::string_view capturePath) override
    {
        prepared.emplace_back(capturePath);
        if (prepareFails)
            throw V4L2::Error(ENODEV, "Could not open /dev/video3");
    }
    bool IsPixelFormatSupported(uint32_t, const std::string &) override { return true; }
    PlatformPipelineQuirks GetQuirks() const override { return PlatformPipelineQuirks::FromValue(0x0100); }

    std::vector<std::string> prepared;
    bool prepareFails = false;
};

class CountingListener final : public Camera::ISurpriseRemoval {
public:
    void OnSurpriseRemoval() override { ++calls; }
    std::atomic<int> calls{0};
};

// One camera over scripted factories that record into the journal.
class CameraFixture : public ::testing::Test {
protected:
    CameraFixture()
    {
        description_.captureDevicePath = "/dev/video3";
        description_.cameraDevicePath = "/dev/v4l-subdev1";
        camera_ = std::make_unique<Camera>(
            handler_, description_,
            [this](const std::string &path, PlatformPipelineQuirks quirks) -> std::unique_ptr<ICameraModule> {
                moduleArguments_.push_back(path + " " + std::to_string(quirks.GetValue()));
                if (moduleFails_)
                    throw std::runtime_error("ISP firmware upload failed");
                return std::make_unique<FakeCameraModule>(journal_, "module" + std::to_string(++modules_));
            },
            [this](const std::string &path, ICameraModule *module,
                   PlatformPipelineQuirks quirks) -> std::unique_ptr<IStreamGrabber> {
                grabberArguments_.push_back(path + " " + std::to_string(quirks.GetValue()));
                lastGrabberModule_ = module;
                if (grabberFails_)
                    throw V4L2::Error(ENOMEM, "no grabber");
                return std::make_unique<InertGrabber>(journal_);
            });
    }

    Events takeEvents()
    {
        Events events = std::move(journal_->events);
        journal_->events.clear();
        return events;
    }

    std::shared_ptr<ModuleJournal> journal_ = std::make_shared<ModuleJournal>();
    std::shared_ptr<ScriptedHandler> handler_ = std::make_shared<ScriptedHandler>();
    CameraDeviceDescription description_;
    std::unique_ptr<Camera> camera_;
    std::vector<std::string> moduleArguments_;
    std::vector<std::string> grabberArguments_;
    ICameraModule *lastGrabberModule_ = nullptr;
    int modules_ = 0;
    bool moduleFails_ = false;
    bool grabberFails_ = false;
};

TEST_F(CameraFixture, OpensAndClosesRepeatedly)
{
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string module = "module" + std::to_string(round);
        ASSERT_EQ(camera_->CameraOpen(), 0);
        ASSERT_NE(camera_->GetCameraModule(), nullptr);
        EXPECT_EQ(lastGrabberModule_, camera_->GetCameraModule());
        EXPECT_NE(camera_->GetStreamGrabber(), nullptr);
        camera_->CameraClose();
        EXPECT_EQ(camera_->GetCameraModule(), nullptr);
        EXPECT_NE(camera_->GetStreamGrabber(), nullptr); // the grabber stays until the next open
        const Events expected = round == 1
                                    ? Events{"made " + module, "made grabber", "registered " + module,
                                             "unregistered " + module, "deleted " + module}
                                    : Events{"deleted grabber",      "made " + module,         "made grabber",
                                             "registered " + module, "unregistered " + module, "deleted " + module};
        EXPECT_EQ(takeEvents(), expected);
    }
    EXPECT_EQ(handler_->prepared, (std::vector<std::string>(3, "/dev/video3")));
    // The handler's quirks reach both factories.
    EXPECT_EQ(moduleArguments_, (std::vector<std::string>(3, "/dev/v4l-subdev1 256")));
    EXPECT_EQ(grabberArguments_, (std::vector<std::string>(3, "/dev/video3 256")));
    camera_.reset();
    EXPECT_EQ(takeEvents(), Events{"deleted grabber"});
    EXPECT_EQ(journal_->alive, 0);
}

TEST_F(CameraFixture, OpeningAgainReleasesTheFirstModuleBeforeMakingTheSecond)
{
    ASSERT_EQ(camera_->CameraOpen(), 0);
    takeEvents();
    ASSERT_EQ(camera_->CameraOpen(), 0);
    EXPECT_EQ(takeEvents(), (Events{"unregistered module1", "deleted module1", "deleted grabber", "made module2",
                                    "made grabber", "registered module2"}));
    EXPECT_EQ(journal_->alive, 1);
}

TEST_F(CameraFixture, ClosingACameraNeverOpenedDoesNothing)
{
    camera_->CameraClose();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(camera_->GetStreamGrabber(), nullptr);
}

struct OpenFailure {
    const char *name;
    bool prepareFails;
    bool moduleFails;
    bool grabberFails;
    const char *warning;
    Events events;
};

class CameraOpenFailure : public CameraFixture, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CameraOpenFailure, LeavesNothingHalfOpen)
{
    const OpenFailure &failure = GetParam();
    ASSERT_EQ(camera_->CameraOpen(), 0); // an earlier open is released as well
    camera_->CameraClose();
    takeEvents();
    handler_->prepareFails = failure.prepareFails;
    moduleFails_ = failure.moduleFails;
    grabberFails_ = failure.grabberFails;
    CoreLogCapture log;

    EXPECT_EQ(camera_->CameraOpen(), Camera::kOpenFailed);

    EXPECT_EQ(takeEvents(), failure.events);
    EXPECT_EQ(camera_->GetCameraModule(), nullptr);
    EXPECT_EQ(camera_->GetStreamGrabber(), nullptr);
    EXPECT_EQ(journal_->alive, 0);
    EXPECT_TRUE(log.contains(LoggerLevel::Warning,
                             description_.cameraDevicePath + ": Failed to open camera: " + failure.warning));

    // The failure is not lasting.
    handler_->prepareFails = moduleFails_ = grabberFails_ = false;
    EXPECT_EQ(camera_->CameraOpen(), 0);
    EXPECT_NE(camera_->GetCameraModule(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CameraOpenFailure,
    ::testing::Values(OpenFailure{"Preparation", true, false, false, "Could not open /dev/video3: No such device",
                                  Events{"deleted grabber"}},
                      OpenFailure{"Module", false, true, false, "ISP firmware upload failed",
                                  Events{"deleted grabber"}},
                      OpenFailure{"Grabber", false, false, true, "no grabber: Cannot allocate memory",
                                  Events{"deleted grabber", "made module2", "deleted module2"}}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CameraFixture, OtherExceptionsLeaveNothingHeldEither)
{
    camera_ = std::make_unique<Camera>(
        handler_, description_,
        [this](const std::string &, PlatformPipelineQuirks) -> std::unique_ptr<ICameraModule> {
            return std::make_unique<FakeCameraModule>(journal_, "module");
        },
        [](const std::string &, ICameraModule *, PlatformPipelineQuirks) -> std::unique_ptr<IStreamGrabber> {
            throw std::logic_error("broken grabber factory");
        });
    EXPECT_THROW(camera_->CameraOpen(), std::logic_error);
    EXPECT_EQ(camera_->GetCameraModule(), nullptr);
    EXPECT_EQ(journal_->alive, 0);
}

TEST_F(CameraFixture, ADeviceResetReachesTheSurpriseRemovalListener)
{
    CountingListener listener;
    camera_->SetSurpriseRemovalListener(&listener);
    ASSERT_EQ(camera_->CameraOpen(), 0);

    camera_->GetCameraModule()->DeviceReset();
    EXPECT_EQ(listener.calls, 1);

    camera_->ClearSurpriseRemovalListener();
    camera_->GetCameraModule()->DeviceReset();
    EXPECT_EQ(listener.calls, 1);
}

TEST(CreateStreamGrabber, UsesTheModulesProcessingOrAPlainCopy)
{
    auto journal = std::make_shared<ModuleJournal>();
    FakeCameraModule plain(journal, "plain");
    EXPECT_NE(std::dynamic_pointer_cast<CopyProcessing>(GenTLProducer::ImageProcessingOf(&plain)), nullptr);

    auto own = std::make_shared<CopyProcessing>();
    FakeCameraModule processing(journal, "processing", own);
    EXPECT_EQ(GenTLProducer::ImageProcessingOf(&processing), own);
}

TEST(CreateStreamGrabber, MakesAnUnopenedGrabberForTheCaptureNode)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(1)));
    const std::string capturePath = onBoard.board().cameras()[0].capturePath;
    auto journal = std::make_shared<ModuleJournal>();
    FakeCameraModule module(journal, "module");

    for (uint16_t quirks : {0x0000, 0x0001}) {
        std::unique_ptr<IStreamGrabber> grabber =
            GenTLProducer::CreateStreamGrabber(capturePath, &module, PlatformPipelineQuirks::FromValue(quirks));
        EXPECT_EQ(grabber->GetDevicePath(), capturePath);
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
        EXPECT_EQ(grabber->OpenDevice(), 0);
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 1u);
        grabber->CloseDevice();
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
    }
}

// The installed camera-module factory for the scope of a test.
class ScopedCameraModuleFactory {
public:
    explicit ScopedCameraModuleFactory(GenTLProducer::CameraModuleFactory factory)
    {
        GenTLProducer::SetCameraModuleFactory(std::move(factory));
    }
    ~ScopedCameraModuleFactory() { GenTLProducer::SetCameraModuleFactory(nullptr); }
};

struct BoardCase {
    sim::BoardKind kind;
    uint16_t quirks;
};

class DiscoveredCameraOnEveryBoard : public ::testing::TestWithParam<BoardCase> {};

TEST_P(DiscoveredCameraOnEveryBoard, OpensAndClosesThroughTheInstalledModuleFactory)
{
    OnBoard onBoard(sim::MakeBoard(GetParam().kind, camerasOnly(2)));
    auto journal = std::make_shared<ModuleJournal>();
    std::vector<std::string> opened;
    ScopedCameraModuleFactory installed([&](const std::string &path, PlatformPipelineQuirks quirks) {
        opened.push_back(path + " " + std::to_string(quirks.GetValue()));
        return std::make_unique<FakeCameraModule>(journal, path);
    });
    std::unique_ptr<GenTLProducer::CameraDeviceManager> manager = GenTLProducer::CreateCameraDeviceManager();
    manager->FindCameraDevices();
    const auto cameras = manager->GetCameras();
    ASSERT_EQ(cameras.size(), 2u);

    for (int round = 0; round < 2; ++round) {
        for (const auto &camera : cameras) {
            ASSERT_EQ(camera->CameraOpen(), 0);
            IStreamGrabber *grabber = camera->GetStreamGrabber();
            EXPECT_EQ(grabber->GetDevicePath(), camera->GetDescription().captureDevicePath);
            ASSERT_EQ(grabber->OpenDevice(), 0);
            grabber->CloseDevice();
        }
        EXPECT_EQ(journal->alive, 2);
        for (const auto &camera : cameras)
            camera->CameraClose();
        EXPECT_EQ(journal->alive, 0);
    }
    const std::string quirks = " " + std::to_string(GetParam().quirks);
    const auto &placed = onBoard.board().cameras();
    EXPECT_EQ(opened, (std::vector<std::string>{placed[0].cameraPath + quirks, placed[1].cameraPath + quirks,
                                                placed[0].cameraPath + quirks, placed[1].cameraPath + quirks}));
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DiscoveredCameraOnEveryBoard,
    ::testing::Values(BoardCase{sim::BoardKind::Imx8mm, PlatformPipelineHandlerImx8mm::kQuirks.GetValue()},
                      BoardCase{sim::BoardKind::Imx8mq, 0}, BoardCase{sim::BoardKind::Imx8mpIsi, 0},
                      BoardCase{sim::BoardKind::Imx8mpVvcam, PlatformPipelineHandlerImx8mpVvcam::kQuirks.GetValue()},
                      BoardCase{sim::BoardKind::Tegra186, 0}, BoardCase{sim::BoardKind::Tegra194, 0},
                      BoardCase{sim::BoardKind::Tegra210, 0}, BoardCase{sim::BoardKind::Generic, 0}),
    BoardTestName());

TEST(DiscoveredCamera, WithoutACameraModuleTheOpenFails)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(1)));
    std::unique_ptr<GenTLProducer::CameraDeviceManager> manager = GenTLProducer::CreateCameraDeviceManager();
    manager->FindCameraDevices();
    ASSERT_EQ(manager->GetCameras().size(), 1u);
    CoreLogCapture log;

    EXPECT_EQ(manager->GetCameras()[0]->CameraOpen(), Camera::kOpenFailed);
    const std::string cameraPath = onBoard.board().cameras()[0].cameraPath;
    EXPECT_TRUE(log.contains(LoggerLevel::Warning,
                             cameraPath + ": Failed to open camera: No camera module is available for " + cameraPath));
}

} // namespace
