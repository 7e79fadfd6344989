/*
 * Implements the generic interface module on top of the devices_ list that a concrete interface
 * fills. Every IInterface call runs through WhenOpen under the recursive module mutex.
 * GetNumDevices answers only after UpdateDeviceList has run once; GetDeviceInfo and OpenDevice run
 * that update themselves through UpdateDeviceListOnce. Writes to the device selector register call
 * UpdateDeviceSelection, which copies the chosen entry's texts and live access status into the
 * Device* registers. Open declares the registers and the port document before marking the module
 * open; Close empties the list and drops the interface info and handle.
 */
#include "gentl/framework/default_interface.h"

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/producer_identity.h"

namespace {

// The initial texts and the texts of an empty selection differ in case.
constexpr const char *kNoDeviceSelectedInitially = "No device selected";
// Written into every Device* text register whenever the selector points past the list; the serial
// number register starts with this text too.
constexpr const char *kNoDeviceSelected = "No Device selected";
// Both timeouts are handed to UpdateDeviceList; the default here ignores its timeout, so only an
// override sees them.
constexpr uint64_t kCommandUpdateTimeoutMs = 500;
constexpr uint64_t kImplicitUpdateTimeoutMs = 1000;

} // namespace

CDefaultInterface::CDefaultInterface(std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem)
    : CDefaultModule<IInterface>(hSystem), interfaceInfo_(std::move(interfaceInfo))
{
}

CDefaultInterface::~CDefaultInterface()
{
    // Releases the device modules that are still held in the list.
    DestroyModuleList(devices_);
}

int32_t CDefaultInterface::UpdateDeviceList(uint8_t *pbChanged, uint64_t)
{
    // A concrete override fills devices_ and then ends with this default, which clamps the
    // selector to the list. For example, a selector of 5 with 3 devices becomes 2, and with an
    // empty list it becomes 0.
    return WhenOpen([&] {
        // The default never reports a change; that is left to the override.
        if (pbChanged != nullptr)
            *pbChanged = 0;
        if (selectedDevice_ > LargestDeviceIndex())
            selectedDevice_ = LargestDeviceIndex();
        Registers().WriteUInt32(kDeviceSelectorRegister, selectedDevice_);
        // From here on GetNumDevices answers, and UpdateDeviceListOnce stops updating again.
        deviceListUpdated_ = true;
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultInterface::GetNumDevices(uint32_t *piNumDevices)
{
    return WhenOpen([&] {
        // Before the first update this answers GC_ERR_NOT_AVAILABLE, so a caller has to update the
        // list first.
        if (!deviceListUpdated_)
            return GC_ERR_NOT_AVAILABLE;
        if (piNumDevices == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        *piNumDevices = static_cast<uint32_t>(devices_.size());
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultInterface::GetDeviceID(uint32_t iIndex, char *sDeviceID, size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        if (iIndex >= devices_.size())
            return GC_ERR_INVALID_INDEX;
        const auto &information = devices_[iIndex].information;
        // An entry without information replies with an empty ID text rather than failing.
        return ReplyIDText(information ? information->GetID() : "", sDeviceID, piSize);
    });
}

int32_t CDefaultInterface::UpdateDeviceListOnce()
{
    // Runs inside a WhenOpen lambda; the nested WhenOpen in UpdateDeviceList does not block
    // because the module mutex is recursive.
    return deviceListUpdated_ ? GC_ERR_SUCCESS : UpdateDeviceList(nullptr, kImplicitUpdateTimeoutMs);
}

int32_t CDefaultInterface::GetDeviceInfo(const char *sDeviceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                         size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        const int32_t status = UpdateDeviceListOnce();
        if (status != GC_ERR_SUCCESS)
            return status;
        // An empty list after the update answers GC_ERR_NOT_INITIALIZED instead of
        // GC_ERR_INVALID_ID.
        if (devices_.empty())
            return GC_ERR_NOT_INITIALIZED;
        const size_t index = FindModuleListEntry(devices_, sDeviceID);
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_ID;
        const ModuleListEntry<IDevice> &entry = devices_[index];
        // While the device is open, its access status comes live from the module; every other
        // query goes to the enumeration info.
        if (iInfoCmd == DEVICE_INFO_ACCESS_STATUS && entry.module)
            return ReplyInt32("DEVICE_INFO_ACCESS_STATUS", entry.module->GetAccessStatus(), piType, pBuffer, piSize);
        return entry.information->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
}

int32_t CDefaultInterface::OpenDevice(const char *sDeviceID, int32_t iOpenFlags, void **phDevice)
{
    return WhenOpen([&]() -> int32_t {
        const int32_t updated = UpdateDeviceListOnce();
        if (updated != GC_ERR_SUCCESS)
            return updated;
        const size_t index = FindModuleListEntry(devices_, sDeviceID);
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_ID;
        // Each entry holds at most one open module, so a second open of the same ID is refused.
        if (devices_[index].module)
            return GC_ERR_RESOURCE_IN_USE;
        const int32_t status = CreateDevice(static_cast<uint32_t>(index), iOpenFlags, phDevice);
        // The register is refreshed only when the opened device is the one selected, and this
        // happens whatever CreateDevice returned.
        if (index == selectedDevice_)
            Registers().WriteUInt32(kDeviceAccessStatusRegister, static_cast<uint32_t>(SelectedDeviceAccessStatus()));
        return status;
    });
}

int32_t CDefaultInterface::CloseDevice(const char *sDeviceID)
{
    return WhenOpen([&] {
        const size_t index = FindModuleListEntry(devices_, sDeviceID);
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_ID;
        // A known ID whose device is not open answers GC_ERR_INVALID_PARAMETER.
        if (!devices_[index].module)
            return GC_ERR_INVALID_PARAMETER;
        // The module is closed before its reference in the entry is dropped.
        devices_[index].module->Close();
        devices_[index].module.reset();
        return GC_ERR_SUCCESS;
    });
}

std::string CDefaultInterface::GetID()
{
    // GetID needs only the lock, not an open module.
    ModuleLock lock(*this);
    return GetInfoString(interfaceInfo_.get(), INTERFACE_INFO_ID, false);
}

int32_t CDefaultInterface::Open()
{
    ModuleLock lock(*this);
    // The base Open makes the port information, and DeclarePortDocument takes the document name
    // from it, so this call has to come first.
    const int32_t status = CDefaultModule<IInterface>::Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    DeclareRegisters();
    DeclarePortDocument(kDocumentRegister);
    // The module is marked open last, so WhenOpen calls keep answering GC_ERR_NOT_INITIALIZED
    // until the registers and document exist.
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultInterface::Close()
{
    ModuleLock lock(*this);
    interfaceInfo_.reset();
    selectedDevice_ = 0;
    deviceListUpdated_ = false;
    DestroyModuleList(devices_);
    // The base Close that follows clears the register map and URL records and marks the port
    // closed.
    RemoveModuleHandle(GetHandle());
    return CDefaultModule<IInterface>::Close();
}

// Registers declared with `this` route their accesses through OnRegisterRead and OnRegisterWrite,
// which answer 0 for addresses they do not handle; registers declared with nullptr are served from
// the map alone.
void CDefaultInterface::DeclareRegisters()
{
    IEnumerationInfo *info = interfaceInfo_.get();
    const int32_t ro = CRegisterMap::kReadOnly;
    CRegisterMap &map = Registers();

    const int32_t tlTypeValue = GetTLTypeValue(info);

    map.DeclareStringRegister(kInterfaceIDRegister, ro, GetInfoString(info, INTERFACE_INFO_ID, false).c_str(), 256,
                              nullptr);
    map.DeclareStringRegister(kInterfaceDisplayNameRegister, ro,
                              GetInfoString(info, INTERFACE_INFO_DISPLAYNAME, false).c_str(), 256, nullptr);
    map.DeclareUInt32Register(kDeviceUpdateListRegister, CRegisterMap::kWriteOnly, 0, this);
    map.DeclareUInt32Register(kInterfaceTypeRegister, ro, static_cast<uint32_t>(tlTypeValue), nullptr);
    map.DeclareUInt32Register(kInterfaceTLVersionMajorRegister, ro, kGenTLVersionMajor, this);
    map.DeclareUInt32Register(kInterfaceTLVersionMinorRegister, ro, kGenTLVersionMinor, this);
    map.DeclareUInt32Register(kDeviceSelectorMaxRegister, ro, 0, this);
    // The initial texts differ in case from those that UpdateDeviceSelection writes for an empty
    // selection.
    map.DeclareStringRegister(kDeviceIDRegister, ro, kNoDeviceSelectedInitially, 256, nullptr);
    map.DeclareUInt32Register(kUnusedOneRegister, ro, 1, this);
    map.DeclareUInt32Register(kDeviceSelectorRegister, CRegisterMap::kReadWrite, 0, this);
    map.DeclareStringRegister(kDeviceVendorNameRegister, ro, kNoDeviceSelectedInitially, 64, nullptr);
    map.DeclareStringRegister(kDeviceModelNameRegister, ro, kNoDeviceSelectedInitially, 64, nullptr);
    map.DeclareStringRegister(kDeviceTypeTextRegister, ro, GetInfoString(info, INTERFACE_INFO_TLTYPE, false).c_str(),
                              32, nullptr);
    map.DeclareUInt32Register(kUnusedZeroRegister, ro, 0, nullptr);
    map.DeclareUInt32Register(kDeviceAccessStatusRegister, ro, 0, nullptr);
    map.DeclareStringRegister(kDeviceSerialNumberRegister, ro, kNoDeviceSelected, 64, nullptr);
    map.DeclareUInt32Register(kUnusedZeroRegister2, ro, 0, nullptr);
    map.DeclareUInt32Register(kDeviceTLVersionMajorRegister, ro, kGenTLVersionMajor, this);
    map.DeclareUInt32Register(kDeviceTLVersionMinorRegister, ro, kGenTLVersionMinor, this);
}

int CDefaultInterface::OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    switch (registerAddress) {
    case kDeviceUpdateListRegister:
        // Any value written acts as the update command; the value itself is ignored.
        UpdateDeviceList(nullptr, kCommandUpdateTimeoutMs);
        return 1;
    case kDeviceSelectorRegister:
        // The value is stored unclamped. Writing 5 with 2 devices shows "No Device selected" and
        // an UNKNOWN access status.
        selectedDevice_ = GetRegisterDataUInt32(registerData, registerSize);
        UpdateDeviceSelection(selectedDevice_);
        return 1;
    default:
        return 0;
    }
}

int CDefaultInterface::OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    switch (registerAddress) {
    case kDeviceSelectorMaxRegister:
        // Computed at every read, so it follows the current list; it is 0 both for an empty list
        // and for a single device.
        SetRegisterDataUInt32(LargestDeviceIndex(), registerData, registerSize);
        return 1;
    case kDeviceSelectorRegister:
        SetRegisterDataUInt32(selectedDevice_, registerData, registerSize);
        return 1;
    default:
        return 0;
    }
}

void CDefaultInterface::UpdateDeviceSelection(uint32_t index)
{
    CRegisterMap &registers = Registers();
    if (index < devices_.size()) {
        IEnumerationInfo *info = devices_[index].information.get();
        registers.WriteString(kDeviceVendorNameRegister, GetInfoString(info, DEVICE_INFO_VENDOR, false).c_str());
        registers.WriteString(kDeviceModelNameRegister, GetInfoString(info, DEVICE_INFO_MODEL, false).c_str());
        registers.WriteString(kDeviceIDRegister, GetInfoString(info, DEVICE_INFO_ID, false).c_str());
        registers.WriteString(kDeviceSerialNumberRegister,
                              GetInfoString(info, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true).c_str());
    } else {
        registers.WriteString(kDeviceVendorNameRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceModelNameRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceIDRegister, kNoDeviceSelected);
        registers.WriteString(kDeviceSerialNumberRegister, kNoDeviceSelected);
    }
    // The access status is rewritten on both branches, so it never keeps the value of the previous
    // selection.
    registers.WriteUInt32(kDeviceAccessStatusRegister, static_cast<uint32_t>(SelectedDeviceAccessStatus()));
}

uint32_t CDefaultInterface::LargestDeviceIndex() const
{
    // For example, 4 devices give 3; the empty case yields 0 instead of wrapping the unsigned
    // subtraction.
    return devices_.empty() ? 0 : static_cast<uint32_t>(devices_.size() - 1);
}

int32_t CDefaultInterface::SelectedDeviceAccessStatus() const
{
    // Answers UNKNOWN when the selector is out of range or the selected device is not open.
    if (selectedDevice_ >= devices_.size() || !devices_[selectedDevice_].module)
        return DEVICE_ACCESS_STATUS_UNKNOWN;
    return devices_[selectedDevice_].module->GetAccessStatus();
}
