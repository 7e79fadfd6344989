#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "camera_device/modules/nodemap_delivered_event.h"
#include "camera_device/port/camera_device_port.h"
#include "capture/discovery/camera.h"
#include "capture/stream_grabber_interface.h"
#include "gentl/framework/default_device.h"

// The device module of one camera: opening it opens the camera and the
// remote-device port that serves the camera's registers, and publishes the
// camera's one data stream. A reset of the camera raises the DeviceLost event
// on the device's EVENT_MODULE event when the consumer asked for it.
class Device final : public CDefaultDevice, public GenTLProducer::Camera::ISurpriseRemoval {
public:
    static constexpr const char *kPortID = "Veltra XELO GenTL Device Port";
    static constexpr const char *kStreamID = "Stream0";
    // The EventID of the DeviceLost event's port in the device document.
    static constexpr uint32_t kDeviceLostEventID = 0x1234;

    // Makes the (not yet opened) data stream module of a published stream.
    using StreamFactory = std::function<std::shared_ptr<IModule>(std::shared_ptr<IEnumerationInfo> streamInfo,
                                                                 void *hDevice, IStreamGrabber *grabber,
                                                                 std::shared_ptr<CameraDevicePort> remoteDevicePort)>;

    // Without a stream factory, opening a data stream answers -1003.
    Device(std::shared_ptr<GenTLProducer::Camera> camera, std::shared_ptr<IEnumerationInfo> deviceInfo,
           void *hInterface, int32_t openFlags, StreamFactory streamFactory = nullptr);
    ~Device() override;

    int32_t Open() override;
    // Releases the device event (a waiter returns -1012), the remote-device
    // port, the streams and the camera, then closes the module.
    int32_t Close() override;
    int32_t GetPort(void **phRemoteDevice) override;
    void CreatePortInfo() override;
    // EVENT_MODULE only: the DeviceLost event.
    int32_t RegisterEvent(int32_t iEventID, void **phEvent) override;
    int32_t UnregisterEvent(int32_t iEventID) override;
    int32_t CreateDataStream(uint32_t index, void **phDataStream) override;

    // GenTLProducer::Camera::ISurpriseRemoval. Runs on the thread that reset
    // the camera, without the device mutex.
    void OnSurpriseRemoval() override;

private:
    bool AccessAllowed() const;
    int32_t OpenCamera();
    int32_t OpenRemoteDevicePort();
    void PublishStream();
    void ReleaseRemoteDevicePort();
    void ReleaseCamera();
    int32_t RegisterDeviceEvent(void **phEvent);
    int32_t UnregisterDeviceEvent();
    std::shared_ptr<CNodemapDeliveredEvent> DeviceEvent();
    // Detaches and forgets the device event; false when there was none.
    bool ReleaseDeviceEvent();

    std::shared_ptr<GenTLProducer::Camera> camera_;
    StreamFactory streamFactory_;
    std::shared_ptr<CameraDevicePort> remoteDevicePort_;
    void *remoteDevicePortHandle_ = nullptr;
    // Guards deviceEvent_ alone: the reset listener reads it while a consumer
    // thread may hold the device mutex.
    std::mutex deviceEventMutex_;
    std::shared_ptr<CNodemapDeliveredEvent> deviceEvent_;
};
