#include "gentl/framework/default_device.h"

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"

namespace {

constexpr const char *kNoStreamSelected = "No Stream selected";
constexpr uint32_t kAccessStatusShown = 1;
constexpr uint32_t kUnusedTwo = 2;
constexpr uint32_t kEndianessMechanismStandard = 1;

} // namespace

CDefaultDevice::CDefaultDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, void *hInterface, int32_t iOpenFlags)
    : CDefaultModule<IDevice>(hInterface), deviceInfo_(std::move(deviceInfo)),
      accessStatus_(AccessStatusFromOpenFlags(iOpenFlags)), openFlags_(iOpenFlags)
{
}

CDefaultDevice::~CDefaultDevice()
{
    DestroyModuleList(streams_);
}

int32_t CDefaultDevice::AccessStatusFromOpenFlags(int32_t iOpenFlags)
{
    switch (iOpenFlags) {
    case DEVICE_ACCESS_NONE:
        return DEVICE_ACCESS_STATUS_NOACCESS;
    case DEVICE_ACCESS_READONLY:
        return DEVICE_ACCESS_STATUS_READONLY;
    case DEVICE_ACCESS_CONTROL:
    case DEVICE_ACCESS_EXCLUSIVE:
        return DEVICE_ACCESS_STATUS_READWRITE;
    default:
        return DEVICE_ACCESS_STATUS_UNKNOWN;
    }
}

int32_t CDefaultDevice::GetNumDataStreams(uint32_t *piNumDataStreams)
{
    return WhenOpen([&]() -> int32_t {
        if (piNumDataStreams == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        *piNumDataStreams = static_cast<uint32_t>(streams_.size());
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultDevice::GetDataStreamID(uint32_t iIndex, char *sDataStreamID, size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        if (iIndex >= streams_.size())
            return GC_ERR_INVALID_INDEX;
        const auto &information = streams_[iIndex].information;
        return ReplyIDText(information ? information->GetID() : "", sDataStreamID, piSize);
    });
}

int32_t CDefaultDevice::OpenDataStream(const char *sDataStreamID, void **phDataStream)
{
    return WhenOpen([&]() -> int32_t {
        const size_t index = FindModuleListEntry(streams_, sDataStreamID);
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_PARAMETER;
        if (streams_[index].module)
            return GC_ERR_RESOURCE_IN_USE;
        return CreateDataStream(static_cast<uint32_t>(index), phDataStream);
    });
}

int32_t CDefaultDevice::CloseDataStream(const char *sDataStreamID)
{
    return WhenOpen([&]() -> int32_t {
        const size_t index = FindModuleListEntry(streams_, sDataStreamID);
        if (index == kModuleListEntryNotFound || !streams_[index].module)
            return GC_ERR_INVALID_PARAMETER;
        streams_[index].module->Close();
        streams_[index].module.reset();
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultDevice::GetAccessStatus()
{
    return accessStatus_.load();
}

std::string CDefaultDevice::GetID()
{
    ModuleLock lock(*this);
    return GetInfoString(deviceInfo_.get(), DEVICE_INFO_ID, false);
}

int32_t CDefaultDevice::Open()
{
    ModuleLock lock(*this);
    DeclareRegisters();
    CreatePortInfo();
    DeclarePortDocument(kDocumentRegister);
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultDevice::Close()
{
    ModuleLock lock(*this);
    DestroyModuleList(streams_);
    deviceInfo_.reset();
    selectedStream_ = 0;
    accessStatus_ = DEVICE_ACCESS_STATUS_UNKNOWN;
    RemoveModuleHandle(GetHandle());
    return CDefaultModule<IDevice>::Close();
}

void CDefaultDevice::DeclareRegisters()
{
    IEnumerationInfo *info = deviceInfo_.get();
    const int32_t ro = CRegisterMap::kReadOnly;
    const int32_t rw = CRegisterMap::kReadWrite;
    CRegisterMap &map = Registers();
    auto text = [info](int32_t command, bool privateCommand) { return GetInfoString(info, command, privateCommand); };

    const int32_t tlTypeValue = GetTLTypeValue(info);
    const uint32_t largestStreamIndex = streams_.empty() ? 0 : static_cast<uint32_t>(streams_.size() - 1);

    map.DeclareUInt32Register(kStreamSelectorRegister, rw, 0, this);
    map.DeclareUInt32Register(kStreamSelectorMaxRegister, rw, largestStreamIndex, nullptr);
    map.DeclareStringRegister(kStreamIDRegister, ro, kNoStreamSelected, 256, nullptr);
    map.DeclareStringRegister(kDeviceIDRegister, ro, text(DEVICE_INFO_ID, false).c_str(), 256, nullptr);
    map.DeclareStringRegister(kDeviceSerialNumberRegister, ro, text(DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true).c_str(),
                              256, nullptr);
    map.DeclareStringRegister(kDeviceVendorNameRegister, ro, text(DEVICE_INFO_VENDOR, false).c_str(), 256, nullptr);
    map.DeclareStringRegister(kDeviceModelNameRegister, ro, text(DEVICE_INFO_MODEL, false).c_str(), 256, nullptr);
    map.DeclareStringRegister(kDeviceProductRegister, ro, text(DEVICE_PRIVATE_INFO_PRODUCT, true).c_str(), 256,
                              nullptr);
    map.DeclareStringRegister(kDeviceVersionRegister, ro, text(DEVICE_PRIVATE_INFO_VERSION, true).c_str(), 256,
                              nullptr);
    map.DeclareStringRegister(kDeviceManufacturerInfoRegister, ro, text(DEVICE_PRIVATE_INFO_MANUFACTURER, true).c_str(),
                              256, nullptr);
    map.DeclareUInt32Register(kDeviceTypeRegister, ro, static_cast<uint32_t>(tlTypeValue), nullptr);
    map.DeclareStringRegister(kDeviceDisplayNameRegister, ro, text(DEVICE_INFO_DISPLAYNAME, false).c_str(), 256,
                              nullptr);
    map.DeclareUInt32Register(kDeviceAccessStatusRegister, ro, kAccessStatusShown, nullptr);
    map.DeclareUInt32Register(kUnusedTwoRegister, ro, kUnusedTwo, nullptr);
    map.DeclareUInt32Register(kUnusedTwoRegister2, ro, kUnusedTwo, nullptr);
    map.DeclareUInt32Register(kDeviceEndianessMechanismRegister, rw, kEndianessMechanismStandard, nullptr);
    map.DeclareStringRegister(kDeviceUserDefinedNameRegister, ro, text(DEVICE_INFO_USER_DEFINED_NAME, false).c_str(),
                              64, nullptr);
    map.DeclareUInt32Register(kEventSelectorRegister, rw, kEventDeviceLost, this);
    map.DeclareUInt32Register(kEventNotificationRegister, rw, kNotificationOff, this);
}

int CDefaultDevice::OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    switch (registerAddress) {
    case kStreamSelectorRegister: {
        selectedStream_ = GetRegisterDataUInt32(registerData, registerSize);
        const std::string streamID = selectedStream_ < streams_.size()
                                         ? GetInfoString(streams_[selectedStream_].information.get(), 0, false)
                                         : kNoStreamSelected;
        Registers().WriteString(kStreamIDRegister, streamID.c_str());
        return 1;
    }
    case kEventNotificationRegister:
        if (Registers().ReadUInt32(kEventSelectorRegister) == kEventDeviceLost)
            deviceLostNotification_ = GetRegisterDataUInt32(registerData, registerSize);
        return 1;
    default:
        return 0;
    }
}

int CDefaultDevice::OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    switch (registerAddress) {
    case kStreamSelectorRegister:
        SetRegisterDataUInt32(selectedStream_, registerData, registerSize);
        return 1;
    case kEventNotificationRegister:
        if (Registers().ReadUInt32(kEventSelectorRegister) == kEventDeviceLost)
            SetRegisterDataUInt32(deviceLostNotification_.load(), registerData, registerSize);
        return 1;
    default:
        return 0;
    }
}

bool CDefaultDevice::ConsumeEventNotification(uint32_t eventSelector)
{
    if (eventSelector != kEventDeviceLost)
        return false;
    uint32_t notification = deviceLostNotification_.load();
    while (true) {
        if (notification == kNotificationOn)
            return true;
        if (notification != kNotificationOnce)
            return false;
        // Only the thread that turns "Once" off is told yes.
        if (deviceLostNotification_.compare_exchange_weak(notification, kNotificationOff))
            return true;
    }
}
