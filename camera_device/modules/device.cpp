#include "camera_device/modules/device.h"

#include <stdexcept>

#include "camera_device/modules/static_stream_info.h"
#include "logging/device_log.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/framework/stream/event_handles.h"
#include "gentl/handle_table.h"
#include "gentl/last_error.h"

namespace {

using GenTLProducer::LogLevel;

constexpr const char *kCameraOpenFailed = "Failed to open the camera";
constexpr const char *kStreamTLType = "Custom";
constexpr int32_t kStreamTLTypeValue = 5;
// The DeviceLost event carries one 32-bit value.
constexpr size_t kDeviceEventDataSize = 4;
constexpr uint32_t kDeviceLostValue = 1;

// The lines about the camera, which name its device.
GenTLProducer::DeviceLog LogOf(const GenTLProducer::Camera &camera)
{
    return GenTLProducer::DeviceLog(GenTLProducer::CoreLogger, camera.GetDescription().cameraDevicePath);
}

} // namespace

Device::Device(std::shared_ptr<GenTLProducer::Camera> camera, std::shared_ptr<IEnumerationInfo> deviceInfo,
               void *hInterface, int32_t openFlags, StreamFactory streamFactory)
    : CDefaultDevice(std::move(deviceInfo), hInterface, openFlags), camera_(std::move(camera)),
      streamFactory_(std::move(streamFactory))
{
    if (!camera_)
        throw std::invalid_argument("A device needs a camera");
}

Device::~Device()
{
    try {
        Close();
    } catch (...) {
    }
}

int32_t Device::Open()
{
    ModuleLock lock(*this);
    const int32_t status = CDefaultDevice::Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    if (!AccessAllowed())
        return GC_ERR_ACCESS_DENIED;
    camera_->SetSurpriseRemovalListener(this);
    const int32_t cameraStatus = OpenCamera();
    if (cameraStatus != GC_ERR_SUCCESS)
        return cameraStatus;
    const int32_t portStatus = OpenRemoteDevicePort();
    if (portStatus != GC_ERR_SUCCESS)
        return portStatus;
    PublishStream();
    return GC_ERR_SUCCESS;
}

bool Device::AccessAllowed() const
{
    const int32_t status = accessStatus_.load();
    return status != DEVICE_ACCESS_STATUS_UNKNOWN && status != DEVICE_ACCESS_STATUS_NOACCESS;
}

int32_t Device::OpenCamera()
{
    if (camera_->CameraOpen() >= 0)
        return GC_ERR_SUCCESS;
    LogOf (*camera_)(LogLevel::Error, [](std::ostream &log) { log << kCameraOpenFailed; });
    SetLastError(GC_ERR_ERROR, kCameraOpenFailed);
    return GC_ERR_CUSTOM_SEE_LAST_ERROR;
}

int32_t Device::OpenRemoteDevicePort()
{
    remoteDevicePort_ =
        std::make_shared<CameraDevicePort>(camera_, deviceInfo_, static_cast<uint32_t>(accessStatus_.load()));
    const int32_t status = remoteDevicePort_->Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    remoteDevicePortHandle_ = reinterpret_cast<void *>(HandleTable::Instance().AddPort(remoteDevicePort_));
    return GC_ERR_SUCCESS;
}

void Device::PublishStream()
{
    auto information = std::make_shared<CDefaultStaticStreamInfo>(kStreamID, kStreamTLType, kStreamTLTypeValue);
    const size_t index = FindModuleListEntry(streams_, information->GetID());
    if (index != kModuleListEntryNotFound) {
        streams_[index].foundAgain = true;
    } else {
        ModuleListEntry<IModule> entry;
        entry.information = std::move(information);
        entry.added = true;
        streams_.push_back(std::move(entry));
    }
    // Selecting the first stream also shows its ID in StreamID.
    const uint32_t firstStream = 0;
    Registers().WritePort(kStreamSelectorRegister, &firstStream, sizeof firstStream);
    Registers().WriteUInt32(kStreamSelectorMaxRegister, static_cast<uint32_t>(streams_.size() - 1));
}

int32_t Device::Close()
{
    ModuleLock lock(*this);
    ReleaseDeviceEvent();
    ReleaseRemoteDevicePort();
    DestroyModuleList(streams_);
    ReleaseCamera();
    return CDefaultDevice::Close();
}

void Device::ReleaseRemoteDevicePort()
{
    if (remoteDevicePortHandle_ != nullptr) {
        HandleTable::Instance().Remove(reinterpret_cast<int64_t>(remoteDevicePortHandle_));
        remoteDevicePortHandle_ = nullptr;
    }
    if (remoteDevicePort_) {
        remoteDevicePort_->Close();
        remoteDevicePort_.reset();
    }
}

void Device::ReleaseCamera()
{
    if (!camera_)
        return;
    // The camera outlives the device: it must not call a device that is gone.
    camera_->ClearSurpriseRemovalListener();
    camera_->CameraClose();
    camera_.reset();
}

int32_t Device::GetPort(void **phRemoteDevice)
{
    return WhenOpen([&]() -> int32_t {
        if (phRemoteDevice == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        *phRemoteDevice = remoteDevicePortHandle_;
        return remoteDevicePortHandle_ != nullptr ? GC_ERR_SUCCESS : GC_ERR_NOT_IMPLEMENTED;
    });
}

void Device::CreatePortInfo()
{
    // The port's registers hold their values in little-endian order.
    const ProducerIdentity &identity = InstalledProducerIdentity();
    SetPortInfo(std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::kLittleEndian,
                                                   CDefaultPortInfo::Texts{kPortID, "TLDevice", "DevicePort",
                                                                           identity.vendor, "XELO", identity.version,
                                                                           "Custom", identity.displayName}));
}

int32_t Device::CreateDataStream(uint32_t index, void **phDataStream)
{
    ModuleLock lock(*this);
    ModuleListEntry<IModule> &entry = streams_.at(index);
    if (!streamFactory_)
        return GC_ERR_NOT_IMPLEMENTED;
    std::shared_ptr<IModule> stream =
        streamFactory_(entry.information, GetHandle(), camera_->GetStreamGrabber(), remoteDevicePort_);
    return OpenAndEnterModule(stream, entry.module, phDataStream);
}

int32_t Device::RegisterEvent(int32_t iEventID, void **phEvent)
{
    return WhenOpen([&]() -> int32_t {
        if (iEventID != EVENT_MODULE)
            return GC_ERR_NOT_IMPLEMENTED;
        return RegisterDeviceEvent(phEvent);
    });
}

int32_t Device::UnregisterEvent(int32_t iEventID)
{
    return WhenOpen([&]() -> int32_t {
        if (iEventID != EVENT_MODULE)
            return GC_ERR_NOT_IMPLEMENTED;
        return UnregisterDeviceEvent();
    });
}

int32_t Device::RegisterDeviceEvent(void **phEvent)
{
    if (phEvent == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    if (DeviceEvent())
        return GC_ERR_RESOURCE_IN_USE;
    auto event = std::make_shared<CNodemapDeliveredEvent>(kDeviceEventDataSize);
    const int32_t status = event->CreatePipe();
    if (status != GC_ERR_SUCCESS)
        return status;
    void *handle = EnterEventHandle(event);
    event->SetHandle(handle);
    {
        std::lock_guard<std::mutex> lock(deviceEventMutex_);
        deviceEvent_ = event;
    }
    *phEvent = handle;
    return GC_ERR_SUCCESS;
}

int32_t Device::UnregisterDeviceEvent()
{
    return ReleaseDeviceEvent() ? GC_ERR_SUCCESS : GC_ERR_INVALID_PARAMETER;
}

std::shared_ptr<CNodemapDeliveredEvent> Device::DeviceEvent()
{
    std::lock_guard<std::mutex> lock(deviceEventMutex_);
    return deviceEvent_;
}

bool Device::ReleaseDeviceEvent()
{
    std::shared_ptr<CNodemapDeliveredEvent> event;
    {
        std::lock_guard<std::mutex> lock(deviceEventMutex_);
        event = std::move(deviceEvent_);
        deviceEvent_.reset();
    }
    if (!event)
        return false;
    event->Detach();
    return true;
}

void Device::OnSurpriseRemoval()
{
    LogOf (*camera_)(LogLevel::Debug, [](std::ostream &log) { log << "Event OnSurpriseRemoval"; });
    const std::shared_ptr<CNodemapDeliveredEvent> event = DeviceEvent();
    if (!event || !ConsumeEventNotification(kEventDeviceLost))
        return;
    event->Fire(kDeviceLostEventID, &kDeviceLostValue, sizeof kDeviceLostValue);
}
