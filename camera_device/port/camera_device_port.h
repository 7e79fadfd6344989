#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "camera_device/register_set/camera_register_set.h"
#include "camera_device/registers/register_map.h"
#include "camera_device/runtime/runtime_mcm.h"
#include "logging/device_log.h"
#include "capture/discovery/camera.h"
#include "gentl/framework/default_port.h"
#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/i_port.h"
#include "gentl/framework/register_map.h"

// The port of the remote camera device. Reads of the window 0xC0000000 to
// 0xCFFFFFFF return the camera's description; every other access goes to the
// register handler, the feature map that the camera register set installs
// while the port opens. While open, a refresh thread copies the camera's
// automatically controlled exposure, gain and white balance into the
// registers every 0.5 s; it takes the port mutex around each refresh, so a
// refresh never runs during a port access.
class CameraDevicePort final : public CDefaultPort<IPort>, public ICtrlRegisterHandler {
public:
    // Touches no device; `accessStatus` is a DEVICE_ACCESS_STATUS value.
    CameraDevicePort(std::shared_ptr<GenTLProducer::Camera> camera, std::shared_ptr<IEnumerationInfo> deviceInfo,
                     uint32_t accessStatus);
    ~CameraDevicePort() override;

    int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) override;
    int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) override;
    // Publishes the description, builds the runtime facade and the register
    // set, runs the set's initialisation and starts the refresh thread.
    // Exceptions of the camera and the register set leave it unchanged.
    int32_t Open() override;
    void CreatePortInfo() override;
    // Stops and joins the refresh thread before taking the port mutex, then
    // releases the register set and the facade.
    int32_t Close() override;
    // The handler is not owned.
    void SetRegisterHandler(IRegister *handler) override;
    // The log lines about the camera, which name its capture node.
    const GenTLProducer::DeviceLog &Log() const { return log_; }

    // Runs `work` between two port accesses: no feature write is halfway
    // through, so the settings the register set has given the camera's
    // grabber (geometry, pixel format, payload size) describe one image.
    template <typename Work>
    auto BetweenPortAccesses(Work &&work)
    {
        ModuleLock lock(*this);
        return work();
    }

private:
    struct RegisterSetDeleter {
        void operator()(CameraRegisterSet *set) const { DeleteCameraInitializer(set); }
    };

    void BuildRegisterSet();
    void RunCameraInitializer();
    // The register set, the handler it installed and the facade; the caller
    // holds the port mutex and the refresh thread has ended.
    void ReleaseRegisterSet();
    // False when the thread cannot start; nothing is left running then.
    bool StartRefreshThread();
    // Sets the stop flag and joins the thread, when one was started.
    void StopRefreshThread();
    bool RefreshThreadStarted();
    void RefreshLoop();
    // Waits one period; false once the stop flag is set.
    bool WaitForNextRefresh();
    void RefreshOnce();
    // The status of an access to the handler, after the checks shared by
    // reads and writes.
    template <typename Access>
    int32_t AccessHandler(const char *verb, uint64_t address, size_t size, Access &&access);

    std::shared_ptr<IEnumerationInfo> deviceInfo_;
    uint32_t accessStatus_;
    CRegisterMap xmlMap_;
    IRegister *handler_ = nullptr;
    std::unique_ptr<CameraRegisterSet, RegisterSetDeleter> registerSet_;
    std::shared_ptr<GenTLProducer::Camera> camera_;
    std::unique_ptr<RuntimeMCM> facade_;
    GenTLProducer::DeviceLog log_;

    std::thread refreshThread_;
    std::condition_variable stopSignal_;
    std::mutex stopMutex_;
    bool stopRequested_ = false;
};
