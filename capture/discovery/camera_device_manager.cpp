#include "capture/discovery/camera_device_manager.h"

#include <sys/stat.h>

#include <exception>
#include <stdexcept>

#include "logging/device_log.h"
#include "capture/discovery/camera_module_factory.h"
#include "capture/discovery/create_stream_grabber.h"
#include "capture/discovery/supported_camera_model.h"
#include "capture/pipeline/simple/simple.h"
#include "platform/os.h"

namespace GenTLProducer {

using vellog_0_1_2::vellog::LoggerLevel;

namespace {

// Two paths name the same camera node when they lead to the same character
// device; paths that cannot be examined are compared as text.
bool SameDeviceNode(const std::string &first, const std::string &second)
{
    if (first == second)
        return true;
    struct stat firstStatus = {};
    struct stat secondStatus = {};
    if (platform::os().stat(first, firstStatus) != 0 || platform::os().stat(second, secondStatus) != 0)
        return false;
    return S_ISCHR(firstStatus.st_mode) && S_ISCHR(secondStatus.st_mode) && firstStatus.st_rdev == secondStatus.st_rdev;
}

mcm::DeviceInformation ReadCameraInformation(const std::string &cameraDevicePath)
{
    mcm::CameraDriver driver(cameraDevicePath);
    return driver.getDeviceInformation();
}

std::shared_ptr<Camera> MakeCamera(std::shared_ptr<PlatformPipelineHandler> handler,
                                   const CameraDeviceDescription &description)
{
    return std::make_shared<Camera>(std::move(handler), description, OpenInstalledCameraModule, CreateStreamGrabber);
}

} // namespace

CameraDeviceManager::CameraDeviceManager(V4L2::Enumerator enumerator,
                                         std::vector<PlatformPipelineHandlerCreator> creators,
                                         CameraInfoReader cameraInfoReader, CameraFactory cameraFactory)
    : enumerator_(std::move(enumerator)), creators_(std::move(creators)),
      cameraInfoReader_(std::move(cameraInfoReader)), cameraFactory_(std::move(cameraFactory))
{
}

void CameraDeviceManager::FindCameraDevices()
{
    const V4L2::EnumerateResult enumeration = enumerator_();
    LogCore(LoggerLevel::Debug,
            [](std::ostream &log) { log << "Trying to find devices for " << kSupportedCameraModelName; });

    bool anyCandidates = false;
    for (const PlatformPipelineHandlerCreator &create : creators_) {
        std::shared_ptr<PlatformPipelineHandler> handler = CreateHandler(create);
        if (handler && TryPipelineHandler(handler, enumeration))
            anyCandidates = true;
    }

    if (!anyCandidates) {
        LogCore(LoggerLevel::Warning, [](std::ostream &log) {
            log << "No explicit support for this platform, trying generic pipeline handler. Some features might "
                   "not work as expected.";
        });
        TryPipelineHandler(std::make_shared<PlatformPipelineHandlerSimple>(), enumeration);
    }
    LogCore(LoggerLevel::Debug,
            [this](std::ostream &log) { log << "Found " << cameras_.size() << " usable camera devices"; });
}

std::shared_ptr<PlatformPipelineHandler>
CameraDeviceManager::CreateHandler(const PlatformPipelineHandlerCreator &create)
{
    try {
        return create();
    } catch (const std::exception &error) {
        LogCore(LoggerLevel::Warning,
                [&](std::ostream &log) { log << "Could not create a pipeline handler: " << error.what(); });
        return nullptr;
    }
}

bool CameraDeviceManager::TryPipelineHandler(const std::shared_ptr<PlatformPipelineHandler> &handler,
                                             const V4L2::EnumerateResult &enumeration)
{
    LogCore(LoggerLevel::Debug,
            [&](std::ostream &log) { log << "  checking pipeline handler " << handler->GetName(); });
    std::vector<CameraNodePair> pairs;
    try {
        pairs = handler->FindPotentialCameraDevices(enumeration);
    } catch (const std::exception &error) {
        // One board's handler tripping over another board's nodes must not
        // cost the cameras the other handlers find.
        LogCore(LoggerLevel::Warning, [&](std::ostream &log) {
            log << "Pipeline handler " << handler->GetName() << " failed: " << error.what();
        });
        return false;
    }
    if (pairs.empty())
        return false;

    LogCore(LoggerLevel::Debug, [&](std::ostream &log) {
        log << "  Pipeline handler found " << pairs.size() << " potential camera devices";
    });
    for (const auto &pair : pairs) {
        const std::string &capturePath = pair.first;
        const std::string &cameraPath = pair.second;
        LogCore(LoggerLevel::Debug,
                [&](std::ostream &log) { log << "   - capture=" << capturePath << " camera=" << cameraPath; });
        AddCameraDevice(capturePath, cameraPath, handler);
    }
    return true;
}

void CameraDeviceManager::AddCameraDevice(const std::string &capturePath, const std::string &cameraPath,
                                          const std::shared_ptr<PlatformPipelineHandler> &handler)
{
    // Each camera node gets one camera object, so that no two modules (and
    // no two microcontroller bridges) ever drive the same node.
    if (std::shared_ptr<Camera> kept = CameraOnNode(cameraPath)) {
        LogCore(LoggerLevel::Debug, [&](std::ostream &log) {
            log << cameraPath << " is already used for the camera at " << kept->GetDescription().cameraDevicePath;
        });
        return;
    }
    try {
        const mcm::DeviceInformation information = cameraInfoReader_(cameraPath);
        if (information.modelName != kSupportedCameraModelName) {
            LogCore(LoggerLevel::Debug,
                    [&](std::ostream &log) { log << cameraPath << " is not supported by this GenTLProducer"; });
            return;
        }
        const CameraDeviceDescription description =
            CameraDeviceDescription::FromDeviceInformation(information, capturePath, cameraPath);
        cameras_.push_back(cameraFactory_(handler, description));
    } catch (const mcm::VersionMismatchError &error) {
        LogCore(LoggerLevel::Warning,
                [&](std::ostream &log) { log << "Could not use " << cameraPath << ": " << error.what(); });
    } catch (const std::runtime_error &error) {
        LogCore(LoggerLevel::Info,
                [&](std::ostream &log) { log << "Could not use " << cameraPath << ": " << error.what(); });
    }
}

std::shared_ptr<Camera> CameraDeviceManager::CameraOnNode(const std::string &cameraPath) const
{
    for (const std::shared_ptr<Camera> &camera : cameras_)
        if (SameDeviceNode(camera->GetDescription().cameraDevicePath, cameraPath))
            return camera;
    return nullptr;
}

std::unique_ptr<CameraDeviceManager> CreateCameraDeviceManager()
{
    std::vector<PlatformPipelineHandlerCreator> creators =
        PlatformPipelineHandlerFactory::CreateBoardHandlers().GetCreators();
    return std::make_unique<CameraDeviceManager>(V4L2::EnumerateDevices, std::move(creators), ReadCameraInformation,
                                                 MakeCamera);
}

} // namespace GenTLProducer
