/*
 * Implements the generic system module on top of the interfaces_ list that a concrete system
 * fills. The enumeration calls run through WhenOpen under the module mutex, and OpenInterface
 * hands the module creation to CreateInterface. The interface selector register drives
 * UpdateInterfaceSelection, which copies the chosen entry's ID and display name into registers,
 * while UpdateInterfaceList only clamps the selector. Open declares the registers and the port
 * document before marking the module open; Close releases the interface modules, the system info
 * and the handle.
 */
#include "gentl/framework/default_system.h"

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/module_path.h"

namespace {

constexpr const char *kNoInterfaceSelected = "No Interface selected";
// Published through the SFNC version registers.
constexpr uint32_t kSFNCVersionMajor = 1;
constexpr uint32_t kSFNCVersionMinor = 1;
// Both timeouts are handed to UpdateInterfaceList; the default here ignores its timeout.
constexpr uint64_t kSelectorUpdateTimeoutMs = 500;
constexpr uint64_t kOpenUpdateTimeoutMs = 1000;

} // namespace

CDefaultSystem::CDefaultSystem(std::shared_ptr<IEnumerationInfo> systemInfo)
    : CDefaultModule<ISystem>(nullptr), systemInfo_(std::move(systemInfo))
{
}

CDefaultSystem::~CDefaultSystem()
{
    DestroyModuleList(interfaces_);
}

int32_t CDefaultSystem::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        // After Close has reset the info, an open module without info answers
        // GC_ERR_NOT_INITIALIZED.
        if (!systemInfo_)
            return GC_ERR_NOT_INITIALIZED;
        return systemInfo_->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
}

int32_t CDefaultSystem::UpdateInterfaceList(uint8_t *pbChanged, uint64_t)
{
    return WhenOpen([&] {
        // The default reports no change; a concrete override fills interfaces_ before it ends with
        // this.
        if (pbChanged != nullptr)
            *pbChanged = 0;
        ClampInterfaceSelector();
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultSystem::GetNumInterfaces(uint32_t *piNumIfaces)
{
    return WhenOpen([&] {
        if (piNumIfaces == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        *piNumIfaces = static_cast<uint32_t>(interfaces_.size());
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultSystem::GetInterfaceID(uint32_t iIndex, char *sID, size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        if (iIndex >= interfaces_.size())
            return GC_ERR_INVALID_INDEX;
        const auto &information = interfaces_[iIndex].information;
        return ReplyIDText(information ? information->GetID() : "", sID, piSize);
    });
}

int32_t CDefaultSystem::GetInterfaceInfo(const char *sIfaceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                                         size_t *piSize)
{
    return WhenOpen([&]() -> int32_t {
        // An empty list answers GC_ERR_NOT_INITIALIZED before any ID lookup.
        if (interfaces_.empty())
            return GC_ERR_NOT_INITIALIZED;
        const size_t index = FindModuleListEntry(interfaces_, sIfaceID);
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_ID;
        return interfaces_[index].information->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
}

int32_t CDefaultSystem::OpenInterface(const char *sIfaceID, void **phIface)
{
    return WhenOpen([&]() -> int32_t {
        if (sIfaceID == nullptr || phIface == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        size_t index = FindModuleListEntry(interfaces_, sIfaceID);
        // An unknown ID triggers one list update and one more lookup, so an interface that appears
        // later can be opened without an explicit update.
        if (index == kModuleListEntryNotFound) {
            UpdateInterfaceList(nullptr, kOpenUpdateTimeoutMs);
            index = FindModuleListEntry(interfaces_, sIfaceID);
        }
        if (index == kModuleListEntryNotFound)
            return GC_ERR_INVALID_ID;
        // Each entry holds at most one open module.
        if (interfaces_[index].module)
            return GC_ERR_RESOURCE_IN_USE;
        return CreateInterface(static_cast<uint32_t>(index), phIface);
    });
}

int32_t CDefaultSystem::CloseInterface(const char *sIfaceID)
{
    return WhenOpen([&] {
        const size_t index = FindModuleListEntry(interfaces_, sIfaceID);
        // Both an unknown ID and an interface that is not open answer GC_ERR_INVALID_PARAMETER.
        if (index == kModuleListEntryNotFound || !interfaces_[index].module)
            return GC_ERR_INVALID_PARAMETER;
        // The module is closed before its reference is dropped.
        interfaces_[index].module->Close();
        interfaces_[index].module.reset();
        return GC_ERR_SUCCESS;
    });
}

int32_t CDefaultSystem::Open()
{
    ModuleLock lock(*this);
    // The base Open makes the port information that DeclarePortDocument needs for the document
    // name.
    const int32_t status = CDefaultModule<ISystem>::Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    DeclareRegisters();
    Registers().WriteUInt32(kInterfaceSelectorRegister, 0);
    DeclarePortDocument(kDocumentRegister);
    // The module is marked open only after the registers exist, so earlier calls answer
    // GC_ERR_NOT_INITIALIZED.
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultSystem::Close()
{
    ModuleLock lock(*this);
    selectedInterface_ = 0;
    // The module list is destroyed before the system info is reset.
    DestroyModuleList(interfaces_);
    systemInfo_.reset();
    RemoveModuleHandle(GetHandle());
    return CDefaultModule<ISystem>::Close();
}

void CDefaultSystem::DeclareRegisters()
{
    IEnumerationInfo *info = systemInfo_.get();
    const int32_t ro = CRegisterMap::kReadOnly;
    const int32_t rw = CRegisterMap::kReadWrite;
    CRegisterMap &map = Registers();

    const int32_t tlTypeValue = GetTLTypeValue(info);

    // Holds the count at the time of Open; no code here rewrites it, and it has no callback.
    map.DeclareUInt32Register(kInterfaceCountRegister, ro, static_cast<uint32_t>(interfaces_.size()), nullptr);
    map.DeclareUInt32Register(kInterfaceSelectorRegister, rw, 0, this);
    map.DeclareUInt32Register(kInterfaceSelectorMaxRegister, ro, 0, this);
    // Declared read-write with this module as callback, so a write runs UpdateInterfaceList.
    map.DeclareUInt32Register(kInterfaceUpdateListRegister, rw, 0, this);
    map.DeclareStringRegister(kVendorNameRegister, ro, GetInfoString(info, TL_INFO_VENDOR, false).c_str(), 64, nullptr);
    map.DeclareStringRegister(kModelNameRegister, ro, GetInfoString(info, TL_INFO_MODEL, false).c_str(), 64, nullptr);
    map.DeclareStringRegister(kVersionRegister, ro, GetInfoString(info, TL_INFO_VERSION, false).c_str(), 16, nullptr);
    map.DeclareUInt32Register(kGenTLVersionMinorRegister, ro, kGenTLVersionMinor, nullptr);
    map.DeclareUInt32Register(kGenTLVersionMajorRegister, ro, kGenTLVersionMajor, nullptr);
    map.DeclareUInt32Register(kSFNCVersionMinorRegister, ro, kSFNCVersionMinor, nullptr);
    map.DeclareUInt32Register(kSFNCVersionMajorRegister, ro, kSFNCVersionMajor, nullptr);
    // File name and path come from GetModulePath rather than from the system info.
    map.DeclareStringRegister(kFileNameRegister, ro, GetModulePath(kModuleFileName).c_str(), 256, nullptr);
    map.DeclareStringRegister(kPathRegister, ro, GetModulePath(kModulePath).c_str(), 1024, nullptr);
    map.DeclareStringRegister(kDisplayNameRegister, ro, GetInfoString(info, TL_INFO_DISPLAYNAME, false).c_str(), 256,
                              nullptr);
    map.DeclareStringRegister(kTLTypeTextRegister, ro, GetInfoString(info, TL_INFO_TLTYPE, false).c_str(), 64, nullptr);
    map.DeclareStringRegister(kInterfaceIDRegister, ro, kNoInterfaceSelected, 256, nullptr);
    map.DeclareStringRegister(kInterfaceDisplayNameRegister, ro, kNoInterfaceSelected, 256, nullptr);
    map.DeclareUInt32Register(kTLTypeRegister, ro, static_cast<uint32_t>(tlTypeValue), nullptr);
    map.DeclareStringRegister(kTLIDRegister, ro, GetInfoString(info, TL_INFO_ID, false).c_str(), 256, nullptr);
}

int CDefaultSystem::OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    // The temporary lock only checks the flag. While the module is closed, every address answers 1
    // and no state changes.
    if (!ModuleLock(*this).IsOpen())
        return 1;
    switch (registerAddress) {
    case kInterfaceSelectorRegister:
        // Stored unclamped; an index past the list shows "No Interface selected" until
        // UpdateInterfaceList clamps it.
        selectedInterface_ = GetRegisterDataUInt32(registerData, registerSize);
        UpdateInterfaceSelection(selectedInterface_);
        return 1;
    case kInterfaceUpdateListRegister:
        // Any written value acts as the update command.
        UpdateInterfaceList(nullptr, kSelectorUpdateTimeoutMs);
        return 1;
    default:
        return 0;
    }
}

int CDefaultSystem::OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    if (!ModuleLock(*this).IsOpen())
        return 1;
    switch (registerAddress) {
    case kInterfaceSelectorRegister:
        SetRegisterDataUInt32(selectedInterface_, registerData, registerSize);
        return 1;
    case kInterfaceSelectorMaxRegister:
        // Computed at every read from the current list size.
        SetRegisterDataUInt32(LargestInterfaceIndex(), registerData, registerSize);
        return 1;
    default:
        return 0;
    }
}

void CDefaultSystem::ClampInterfaceSelector()
{
    // For example, a selector of 4 with 2 interfaces becomes 1. The register is rewritten even
    // when nothing changed, but the ID texts are not refreshed.
    if (selectedInterface_ > LargestInterfaceIndex())
        selectedInterface_ = LargestInterfaceIndex();
    Registers().WriteUInt32(kInterfaceSelectorRegister, selectedInterface_);
}

void CDefaultSystem::UpdateInterfaceSelection(uint32_t index)
{
    CRegisterMap &registers = Registers();
    // An index past the list writes the fallback text into both registers.
    if (index < interfaces_.size()) {
        IEnumerationInfo *info = interfaces_[index].information.get();
        registers.WriteString(kInterfaceIDRegister, GetInfoString(info, INTERFACE_INFO_ID, false).c_str());
        registers.WriteString(kInterfaceDisplayNameRegister,
                              GetInfoString(info, INTERFACE_INFO_DISPLAYNAME, false).c_str());
    } else {
        registers.WriteString(kInterfaceIDRegister, kNoInterfaceSelected);
        registers.WriteString(kInterfaceDisplayNameRegister, kNoInterfaceSelected);
    }
}

uint32_t CDefaultSystem::LargestInterfaceIndex() const
{
    // For example, 3 interfaces give 2; an empty list yields 0 instead of wrapping the unsigned
    // subtraction.
    return interfaces_.empty() ? 0 : static_cast<uint32_t>(interfaces_.size() - 1);
}
