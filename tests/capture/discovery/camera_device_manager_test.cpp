#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/discovery/camera_device_manager.h"
#include "capture/pipeline/platform_pipeline_handler_factory.h"
#include "sim/camera/camera_driver_node.h"
#include "tests/capture/board_fixture.h"
#include "tests/capture/board_handler_cases.h"

namespace {

using GenTLProducer::Camera;
using GenTLProducer::CameraDeviceManager;
using testing_support::BoardHandlerCase;
using testing_support::BoardTestName;
using testing_support::camerasOnly;
using testing_support::CoreLogCapture;
using testing_support::OnBoard;
using vellog_0_1_2::vellog::LoggerLevel;

const std::string kFallbackWarning = "No explicit support for this platform, trying generic pipeline handler. Some "
                                     "features might not work as expected.";

// A handler that reports fixed node pairs, or fails.
class FixedPairsHandler final : public PlatformPipelineHandler {
public:
    FixedPairsHandler(const char *name, std::vector<CameraNodePair> pairs, bool fails = false)
        : name_(name), pairs_(std::move(pairs)), fails_(fails)
    {
    }
    const char *GetName() const override { return name_; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &) override
    {
        if (fails_)
            throw std::runtime_error("First source pad not found");
        return pairs_;
    }
    bool IsPixelFormatSupported(uint32_t, const std::string &) override { return true; }

private:
    const char *name_;
    std::vector<CameraNodePair> pairs_;
    bool fails_;
};

PlatformPipelineHandlerCreator fixedPairs(const char *name, std::vector<CameraNodePair> pairs, bool fails = false)
{
    return [=] { return std::make_unique<FixedPairsHandler>(name, pairs, fails); };
}

std::vector<PlatformPipelineHandlerCreator> boardCreators()
{
    return PlatformPipelineHandlerFactory::CreateBoardHandlers().GetCreators();
}

// The product's pieces with the handler list of the test; the camera-info
// reads are counted per path.
struct ManagerUnderTest {
    std::vector<std::string> reads;
    std::unique_ptr<CameraDeviceManager> manager;

    ManagerUnderTest(const ManagerUnderTest &) = delete;
    explicit ManagerUnderTest(std::vector<PlatformPipelineHandlerCreator> creators)
    {
        manager = std::make_unique<CameraDeviceManager>(
            V4L2::EnumerateDevices, std::move(creators),
            [this](const std::string &path) {
                reads.push_back(path);
                return mcm::CameraDriver(path).getDeviceInformation();
            },
            [](std::shared_ptr<PlatformPipelineHandler> handler, const CameraDeviceDescription &description) {
                return std::make_shared<Camera>(std::move(handler), description, nullptr, nullptr);
            });
    }
};

std::vector<CameraNodePair> pairsOf(const std::vector<std::shared_ptr<Camera>> &cameras)
{
    std::vector<CameraNodePair> pairs;
    for (const auto &camera : cameras)
        pairs.emplace_back(camera->GetDescription().captureDevicePath, camera->GetDescription().cameraDevicePath);
    return pairs;
}

std::vector<CameraNodePair> pairsOf(const sim::Board &board)
{
    std::vector<CameraNodePair> pairs;
    for (const sim::PlacedCamera &camera : board.cameras())
        pairs.emplace_back(camera.capturePath, camera.cameraPath);
    return pairs;
}

int countMessages(const CoreLogCapture &log, LoggerLevel level, const std::string &prefix)
{
    int count = 0;
    for (const auto &message : log.messages())
        if (message.level == level && message.text.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

class DiscoveryOnEveryBoard : public ::testing::TestWithParam<BoardHandlerCase> {};

TEST_P(DiscoveryOnEveryBoard, KeepsTheBoardsCamerasInOrder)
{
    for (unsigned count : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(count) + " cameras");
        OnBoard onBoard(sim::MakeBoard(GetParam().kind, camerasOnly(count)));
        CoreLogCapture log;
        std::unique_ptr<CameraDeviceManager> manager = GenTLProducer::CreateCameraDeviceManager();

        manager->FindCameraDevices();

        const auto cameras = manager->GetCameras();
        EXPECT_EQ(pairsOf(cameras), pairsOf(onBoard.board()));
        for (size_t i = 0; i < cameras.size(); ++i) {
            const CameraDeviceDescription &description = cameras[i]->GetDescription();
            EXPECT_EQ(description.modelName, "kwM3800-25xne");
            EXPECT_EQ(description.serialNumber, onBoard.board().cameras()[i].spec.serialNumber);
            EXPECT_STREQ(cameras[i]->GetHandler()->GetName(), GetParam().handler);
            EXPECT_EQ(cameras[i]->GetCameraModule(), nullptr);
        }
        // The generic handler runs only when no board handler reported a
        // candidate; on a board handler's board without cameras it does run.
        const bool fallback = std::string(GetParam().handler) == PlatformPipelineHandlerSimple::kName || count == 0;
        EXPECT_EQ(countMessages(log, LoggerLevel::Debug, "  checking pipeline handler "), fallback ? 8 : 7);
        EXPECT_EQ(log.contains(LoggerLevel::Warning, kFallbackWarning), fallback);
        EXPECT_TRUE(log.contains(LoggerLevel::Debug, "Trying to find devices for kwM3800-25xne"));
        // A board places no more cameras than it has ports for.
        const std::size_t placed = onBoard.board().cameras().size();
        EXPECT_TRUE(log.contains(LoggerLevel::Debug, "Found " + std::to_string(placed) + " usable camera devices"));
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, DiscoveryOnEveryBoard, ::testing::ValuesIn(testing_support::kBoardHandlerCases),
                         BoardTestName());

TEST(Discovery, KeepsOnlyTheSupportedModelAndDoesNotFallBack)
{
    sim::BoardOptions options = camerasOnly(4);
    options.cameras[0].modelName = "kwM3800-25XNE"; // differs in letter case only
    options.cameras[2].modelName = "kwM1600-10xne";
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra194, options));
    CoreLogCapture log;
    ManagerUnderTest underTest(boardCreators());

    underTest.manager->FindCameraDevices();

    const auto &placed = onBoard.board().cameras();
    EXPECT_EQ(pairsOf(underTest.manager->GetCameras()),
              (std::vector<CameraNodePair>{{placed[1].capturePath, placed[1].cameraPath},
                                           {placed[3].capturePath, placed[3].cameraPath}}));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, placed[0].cameraPath + " is not supported by this GenTLProducer"));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, placed[2].cameraPath + " is not supported by this GenTLProducer"));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, "  Pipeline handler found 4 potential camera devices"));
    EXPECT_TRUE(
        log.contains(LoggerLevel::Debug, "   - capture=" + placed[0].capturePath + " camera=" + placed[0].cameraPath));
    EXPECT_FALSE(log.contains(LoggerLevel::Warning, kFallbackWarning));
}

TEST(Discovery, NoSupportedCameraOnAKnownBoardLeavesTheListEmpty)
{
    sim::BoardOptions options = camerasOnly(1);
    options.cameras[0].modelName = "kwM1600-10xne";
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mq, options));
    CoreLogCapture log;
    ManagerUnderTest underTest(boardCreators());

    underTest.manager->FindCameraDevices();

    EXPECT_TRUE(underTest.manager->GetCameras().empty());
    EXPECT_FALSE(log.contains(LoggerLevel::Warning, kFallbackWarning));
}

// The camera driver node of each placed camera, by index.
std::shared_ptr<sim::CameraDriverNode> driverNode(sim::Board &board, size_t index)
{
    return std::dynamic_pointer_cast<sim::CameraDriverNode>(board.cameras().at(index).camera);
}

TEST(Discovery, SkipsCandidatesWhoseDriverCannotBeUsed)
{
    sim::BoardOptions options = camerasOnly(3);
    sim::CameraNodeFactory simulated = sim::SimulatedCameraFactory();
    options.cameraFactory = [](const sim::CameraSpec &spec, sim::CameraAccessMethod access, dev_t number) {
        sim::SimulatedCameraConfig config;
        config.number = number;
        config.driver.accessMethod = access;
        config.microcontroller.texts.modelName = spec.modelName;
        config.microcontroller.texts.serialNumber = spec.serialNumber;
        if (spec.csiPort == 1)
            config.driver.interfaceMajor = 7; // a driver this system does not understand
        return std::shared_ptr<sim::DeviceNode>(sim::makeSimulatedCamera(std::move(config)));
    };
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra194, options));
    sim::Board &board = onBoard.board();
    driverNode(board, 2)->setDeviceInformationFails(true); // an unusable candidate, not a foreign model
    CoreLogCapture log;
    ManagerUnderTest underTest(boardCreators());

    underTest.manager->FindCameraDevices();

    const auto cameras = underTest.manager->GetCameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->GetDescription().cameraDevicePath, board.cameras()[0].cameraPath);
    EXPECT_EQ(countMessages(log, LoggerLevel::Warning, "Could not use " + board.cameras()[1].cameraPath + ": "), 1);
    EXPECT_EQ(countMessages(log, LoggerLevel::Info, "Could not use " + board.cameras()[2].cameraPath + ": "), 1);
    EXPECT_FALSE(
        log.contains(LoggerLevel::Debug, board.cameras()[2].cameraPath + " is not supported by this GenTLProducer"));
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
}

TEST(Discovery, SkipsACameraWhoseNodeDisappearedFromTheMediaGraphsBoard)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(2)));
    sim::Board &board = onBoard.board();
    const std::string unplugged = board.cameras()[1].cameraPath;
    board.unplug(unplugged);
    CoreLogCapture log;
    ManagerUnderTest underTest(boardCreators());

    underTest.manager->FindCameraDevices();

    const auto cameras = underTest.manager->GetCameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->GetDescription().cameraDevicePath, board.cameras()[0].cameraPath);
    EXPECT_EQ(countMessages(log, LoggerLevel::Info, "Could not use " + unplugged + ": "), 1);
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
}

TEST(Discovery, AFailingHandlerIsLoggedAndTheOthersStillRun)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(2)));
    CoreLogCapture log;
    std::vector<PlatformPipelineHandlerCreator> creators = boardCreators();
    creators.insert(creators.begin(), fixedPairs("broken", {}, true));
    creators.insert(creators.begin() + 2,
                    []() -> std::unique_ptr<PlatformPipelineHandler> { throw std::runtime_error("no handler today"); });
    ManagerUnderTest underTest(std::move(creators));

    underTest.manager->FindCameraDevices();

    EXPECT_EQ(pairsOf(underTest.manager->GetCameras()), pairsOf(onBoard.board()));
    EXPECT_TRUE(log.contains(LoggerLevel::Warning, "Pipeline handler broken failed: First source pad not found"));
    EXPECT_TRUE(log.contains(LoggerLevel::Warning, "Could not create a pipeline handler: no handler today"));
    EXPECT_FALSE(log.contains(LoggerLevel::Warning, kFallbackWarning));
}

TEST(Discovery, AFailingHandlerCountsAsHavingFoundNothing)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, camerasOnly(2)));
    CoreLogCapture log;
    ManagerUnderTest underTest({fixedPairs("broken", {}, true)});

    underTest.manager->FindCameraDevices();

    EXPECT_TRUE(log.contains(LoggerLevel::Warning, kFallbackWarning));
    EXPECT_EQ(pairsOf(underTest.manager->GetCameras()), pairsOf(onBoard.board()));
}

TEST(Discovery, KeepsACameraNodeOnceWhateverReportsIt)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(2)));
    sim::Board &board = onBoard.board();
    const sim::PlacedCamera &first = board.cameras()[0];
    const sim::PlacedCamera &second = board.cameras()[1];
    // The first camera's node under a second name.
    const std::string alias = "/dev/v4l/by-path/camera0";
    onBoard.os().addDevice(alias, first.camera);
    CoreLogCapture log;
    ManagerUnderTest underTest(
        {fixedPairs("one", {{first.capturePath, first.cameraPath}, {first.capturePath, first.cameraPath}}),
         fixedPairs("other", {{first.capturePath, alias}, {second.capturePath, second.cameraPath}})});

    underTest.manager->FindCameraDevices();
    underTest.manager->FindCameraDevices(); // discovery again without a release

    EXPECT_EQ(
        pairsOf(underTest.manager->GetCameras()),
        (std::vector<CameraNodePair>{{first.capturePath, first.cameraPath}, {second.capturePath, second.cameraPath}}));
    // Each node's driver was opened only until a camera was kept for it.
    EXPECT_EQ(underTest.reads, (std::vector<std::string>{first.cameraPath, second.cameraPath}));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, alias + " is already used for the camera at " + first.cameraPath));
}

TEST(Discovery, ReleasedCamerasLiveOnForTheirHolders)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra210, camerasOnly(2)));
    ManagerUnderTest underTest(boardCreators());
    underTest.manager->FindCameraDevices();
    std::shared_ptr<Camera> held = underTest.manager->GetCameras().at(1);
    std::weak_ptr<Camera> dropped = underTest.manager->GetCameras().at(0);
    std::weak_ptr<PlatformPipelineHandler> handler = held->GetHandler();

    underTest.manager->ReleaseCameras();

    EXPECT_TRUE(underTest.manager->GetCameras().empty());
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(held->GetDescription().cameraDevicePath, onBoard.board().cameras()[1].cameraPath);
    held.reset();
    EXPECT_TRUE(handler.expired()); // the handler dies with its last camera
}

TEST(Discovery, AFailingEnumerationReachesTheCaller)
{
    CameraDeviceManager manager([]() -> V4L2::EnumerateResult { throw std::runtime_error("no /dev"); }, boardCreators(),
                                nullptr, nullptr);
    EXPECT_THROW(manager.FindCameraDevices(), std::runtime_error);
}

} // namespace
