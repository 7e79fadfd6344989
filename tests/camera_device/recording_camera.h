#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/discovery/camera.h"
#include "capture/pipeline/platform_pipeline_handler.h"
#include "tests/camera_device/call_recorder.h"
#include "tests/camera_device/recording_camera_module.h"
#include "tests/camera_device/recording_stream_grabber.h"

namespace camera_device_testing {

// A pipeline handler that accepts every capture device and pixel format.
class AcceptingPipelineHandler final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "accepting"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &) override { return {}; }
    void PrepareCaptureDevice(std::string_view) override {}
    bool IsPixelFormatSupported(uint32_t, const std::string &) override { return true; }
};

// An open camera whose module and grabber record into one CallRecorder. The
// calls of opening are taken from the log.
class RecordingCamera {
public:
    static constexpr const char *CaptureDevicePath = "/dev/video3";
    static constexpr const char *CameraDevicePath = "/dev/v4l-subdev1";

    RecordingCamera()
        : camera_(std::make_shared<GenTLProducer::Camera>(
              std::make_shared<AcceptingPipelineHandler>(), Description(),
              [this](const std::string &, PlatformPipelineQuirks) -> std::unique_ptr<ICameraModule> {
                  module_ = nullptr; // the camera released the previous one
                  auto module = std::make_unique<RecordingCameraModule>(recorder_);
                  if (prepareModule)
                      prepareModule(*module);
                  module_ = module.get();
                  return module;
              },
              [this](const std::string &, ICameraModule *, PlatformPipelineQuirks) -> std::unique_ptr<IStreamGrabber> {
                  auto grabber = std::make_unique<RecordingStreamGrabber>(recorder_);
                  grabber_ = grabber.get();
                  return grabber;
              }))
    {
        if (camera_->CameraOpen() != 0)
            throw std::runtime_error("The recording camera did not open");
        recorder_->Take();
    }

    // Runs on every camera module that a later CameraOpen makes, before the
    // camera takes it; a std::runtime_error that it throws fails that open.
    std::function<void(RecordingCameraModule &)> prepareModule;

    GenTLProducer::Camera &Camera() { return *camera_; }
    const std::shared_ptr<GenTLProducer::Camera> &SharedCamera() const { return camera_; }
    // The module of the last successful open.
    RecordingCameraModule &Module() { return *module_; }
    RecordingStreamGrabber &Grabber() { return *grabber_; }
    CallRecorder &Recorder() { return *recorder_; }

private:
    static CameraDeviceDescription Description()
    {
        CameraDeviceDescription description{};
        description.captureDevicePath = CaptureDevicePath;
        description.cameraDevicePath = CameraDevicePath;
        return description;
    }

    std::shared_ptr<CallRecorder> recorder_ = std::make_shared<CallRecorder>();
    RecordingCameraModule *module_ = nullptr;
    RecordingStreamGrabber *grabber_ = nullptr;
    std::shared_ptr<GenTLProducer::Camera> camera_;
};

} // namespace camera_device_testing
