#include "camera_device/interface.h"

#include <algorithm>
#include <stdexcept>

#include "camera_device/device_info_mcm.h"
#include "logging/device_log.h"
#include "capture/exception.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/producer_identity.h"

namespace {

using vellog_0_1_2::vellog::LoggerLevel;

constexpr const char *kNoDeviceSelected = "No device selected";
constexpr const char *kNoDeviceSelectedSerial = "No Device selected";

} // namespace

Interface::Interface(std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem,
                     std::unique_ptr<GenTLProducer::CameraDeviceManager> cameraDeviceManager,
                     DeviceModuleFactory deviceModuleFactory)
    : CDefaultInterface(std::move(interfaceInfo), hSystem), cameraDeviceManager_(std::move(cameraDeviceManager)),
      deviceModuleFactory_(std::move(deviceModuleFactory))
{
    if (!cameraDeviceManager_)
        throw std::invalid_argument("An interface needs a camera device manager");
}

Interface::~Interface()
{
    ModuleLock lock(*this);
    if (lock.IsOpen())
        Close();
}

int32_t Interface::Open()
{
    ModuleLock lock(*this);
    const int32_t status = CDefaultInterface::Open();
    if (status == GC_ERR_SUCCESS)
        cameraDeviceManager_->FindCameraDevices();
    return status;
}

int32_t Interface::Close()
{
    ModuleLock lock(*this);
    const int32_t status = CDefaultInterface::Close();
    cameraDeviceManager_->ReleaseCameras();
    return status;
}

void Interface::CreatePortInfo()
{
    // The port's registers hold their values in little-endian order.
    const ProducerIdentity &identity = InstalledProducerIdentity();
    SetPortInfo(std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::kLittleEndian,
                                                   CDefaultPortInfo::Texts{kPortID, "TLInterface", "InterfacePort",
                                                                           identity.vendor, "XELO", identity.version,
                                                                           "Custom", identity.displayName}));
}

int32_t Interface::UpdateDeviceList(uint8_t *pbChanged, uint64_t)
{
    return WhenOpen([&] {
        MarkEntriesUnseen();
        const auto cameras = cameraDeviceManager_->GetCameras();
        GenTLProducer::LogCore(LoggerLevel::Debug,
                               [&](std::ostream &log) { log << "Adding " << cameras.size() << " cameras to index"; });
        MirrorCameras(cameras);
        if (pbChanged != nullptr)
            *pbChanged = ListChanged() ? 1 : 0;
        deviceListUpdated_ = true;
        DropVanishedEntries();
        ShowSelection();
        return GC_ERR_SUCCESS;
    });
}

void Interface::MarkEntriesUnseen()
{
    for (ModuleListEntry<IDevice> &entry : devices_)
        entry.foundAgain = entry.added = false;
}

void Interface::MirrorCameras(const std::vector<std::shared_ptr<GenTLProducer::Camera>> &cameras)
{
    for (const auto &camera : cameras) {
        const size_t index = EntryOfCamera(*camera);
        if (index != kModuleListEntryNotFound) {
            devices_[index].foundAgain = true;
            continue;
        }
        ModuleListEntry<IDevice> entry;
        entry.information = RecordWithUnusedID(camera->GetDescription());
        entry.added = true;
        devices_.push_back(std::move(entry));
    }
}

std::shared_ptr<IEnumerationInfo> Interface::RecordWithUnusedID(const CameraDeviceDescription &description) const
{
    uint32_t duplicateNumber = 1;
    while (FindModuleListEntry(devices_, CDeviceInfoMCM::IDOf(description, duplicateNumber).c_str()) !=
           kModuleListEntryNotFound)
        ++duplicateNumber;
    return std::make_shared<CDeviceInfoMCM>(description, duplicateNumber);
}

bool Interface::ListChanged() const
{
    return std::any_of(devices_.begin(), devices_.end(), [](const ModuleListEntry<IDevice> &entry) {
        return entry.added || (!entry.foundAgain && !entry.module);
    });
}

void Interface::DropVanishedEntries()
{
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [](const ModuleListEntry<IDevice> &entry) {
                                      return !entry.added && !entry.foundAgain && !entry.module;
                                  }),
                   devices_.end());
}

void Interface::ShowSelection()
{
    CRegisterMap &registers = Registers();
    if (devices_.empty()) {
        registers.WriteUInt32(kDeviceSelectorRegister, 0);
        registers.WriteUInt32(kDeviceSelectorMaxRegister, 0);
        registers.WriteString(kDeviceIDRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceVendorNameRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceModelNameRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceSerialNumberRegister, kNoDeviceSelectedSerial);
        return;
    }
    selectedDevice_ = std::min(selectedDevice_, LargestDeviceIndex());
    registers.WriteUInt32(kDeviceSelectorRegister, selectedDevice_);
    UpdateDeviceSelection(selectedDevice_);
}

int32_t Interface::CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice)
{
    ModuleLock lock(*this);
    ModuleListEntry<IDevice> &entry = devices_.at(index);
    std::shared_ptr<GenTLProducer::Camera> camera = CameraOfEntry(entry);
    if (!camera)
        throw GenTLProducer::InternalError("No camera belongs to the device " +
                                           std::string(entry.information->GetID()));
    if (!deviceModuleFactory_)
        throw GenTLProducer::InternalError("No device module is available for " +
                                           std::string(entry.information->GetID()));

    std::shared_ptr<IDevice> device = deviceModuleFactory_(camera, entry.information, GetHandle(), iOpenFlags);
    return OpenAndEnterModule(device, entry.module, phDevice);
}

size_t Interface::EntryOfCamera(const GenTLProducer::Camera &camera) const
{
    for (size_t index = 0; index < devices_.size(); ++index)
        if (IsEntryOfCamera(devices_[index], camera))
            return index;
    return kModuleListEntryNotFound;
}

std::shared_ptr<GenTLProducer::Camera> Interface::CameraOfEntry(const ModuleListEntry<IDevice> &entry) const
{
    for (const auto &camera : cameraDeviceManager_->GetCameras())
        if (IsEntryOfCamera(entry, *camera))
            return camera;
    return nullptr;
}

bool Interface::IsEntryOfCamera(const ModuleListEntry<IDevice> &entry, const GenTLProducer::Camera &camera)
{
    // Discovery keeps one camera per camera node, so the node names the
    // camera; the ID does not, as cameras may share one (told apart by a
    // number only in the order the list met them).
    const auto *information = dynamic_cast<const CDeviceInfoMCM *>(entry.information.get());
    return information != nullptr &&
           information->GetDescription().cameraDevicePath == camera.GetDescription().cameraDevicePath;
}
