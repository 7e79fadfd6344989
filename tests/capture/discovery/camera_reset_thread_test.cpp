#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture/discovery/camera.h"
#include "tests/capture/discovery/fake_camera_module.h"

namespace {

using discovery_testing::FakeCameraModule;
using discovery_testing::InertGrabber;
using discovery_testing::ModuleJournal;
using GenTLProducer::Camera;

class NoCameraHandler final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "none"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &) override { return {}; }
    bool IsPixelFormatSupported(uint32_t, const std::string &) override { return true; }
};

class CountingListener final : public Camera::ISurpriseRemoval {
public:
    void OnSurpriseRemoval() override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

// The reset is written on a thread other than the one that opened the
// device, while the opener changes the listener.
TEST(CameraReset, ReachesTheListenerFromTheResettingThread)
{
    auto journal = std::make_shared<ModuleJournal>();
    CameraDeviceDescription description;
    description.cameraDevicePath = "/dev/video0";
    Camera camera(
        std::make_shared<NoCameraHandler>(), description,
        [&](const std::string &, PlatformPipelineQuirks) { return std::make_unique<FakeCameraModule>(journal, "m"); },
        [](const std::string &, ICameraModule *, PlatformPipelineQuirks) -> std::unique_ptr<IStreamGrabber> {
            return std::make_unique<InertGrabber>(nullptr);
        });
    CountingListener listener;
    camera.SetSurpriseRemovalListener(&listener);
    ASSERT_EQ(camera.CameraOpen(), 0);
    ICameraModule *module = camera.GetCameraModule();

    std::thread resetter([module] {
        for (int i = 0; i < 200; ++i)
            module->DeviceReset();
    });
    for (int i = 0; i < 200; ++i) {
        camera.ClearSurpriseRemovalListener();
        camera.SetSurpriseRemovalListener(&listener);
    }
    resetter.join();
    const int callsDuringToggling = listener.calls.load();
    EXPECT_LE(callsDuringToggling, 200);

    std::thread([module] { module->DeviceReset(); }).join();
    EXPECT_EQ(listener.calls.load(), callsDuringToggling + 1);
    camera.CameraClose();
}

} // namespace
