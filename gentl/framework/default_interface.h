#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/default_module.h"
#include "gentl/framework/i_device.h"
#include "gentl/framework/i_interface.h"
#include "gentl/framework/i_register_space.h"
#include "gentl/framework/module_list_entry.h"

// The generic interface module: the devices its interface reaches, the device
// enumeration calls, opening and closing device modules, and the interface
// port's registers with the device selector. The concrete interface fills the
// device list (UpdateDeviceList, ending with this default) and makes the
// device modules (CreateDevice).
class CDefaultInterface : public CDefaultModule<IInterface>, public IRegisterSpace {
public:
    // Interface port registers.
    static constexpr uint64_t kInterfaceIDRegister = 0x0;
    static constexpr uint64_t kInterfaceDisplayNameRegister = 0x100;
    static constexpr uint64_t kDeviceUpdateListRegister = 0x280;
    static constexpr uint64_t kInterfaceTypeRegister = 0x284;
    static constexpr uint64_t kInterfaceTLVersionMajorRegister = 0x288;
    static constexpr uint64_t kInterfaceTLVersionMinorRegister = 0x28C;
    static constexpr uint64_t kDeviceSelectorMaxRegister = 0x290;
    static constexpr uint64_t kDeviceIDRegister = 0x380;
    static constexpr uint64_t kUnusedOneRegister = 0x480;
    static constexpr uint64_t kDeviceSelectorRegister = 0x484;
    static constexpr uint64_t kDeviceVendorNameRegister = 0x488;
    static constexpr uint64_t kDeviceModelNameRegister = 0x4C8;
    static constexpr uint64_t kDeviceTypeTextRegister = 0x508;
    static constexpr uint64_t kUnusedZeroRegister = 0x548;
    static constexpr uint64_t kDeviceAccessStatusRegister = 0x54C;
    static constexpr uint64_t kDeviceSerialNumberRegister = 0x550;
    static constexpr uint64_t kUnusedZeroRegister2 = 0x590;
    static constexpr uint64_t kDeviceTLVersionMajorRegister = 0x5A0;
    static constexpr uint64_t kDeviceTLVersionMinorRegister = 0x5A4;
    static constexpr uint64_t kDocumentRegister = 0x700;

    CDefaultInterface(std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem);
    ~CDefaultInterface() override;

    // IInterface
    int32_t UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout) override;
    int32_t GetNumDevices(uint32_t *piNumDevices) override;
    int32_t GetDeviceID(uint32_t iIndex, char *sDeviceID, size_t *piSize) override;
    int32_t GetDeviceInfo(const char *sDeviceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                          size_t *piSize) override;
    int32_t OpenDevice(const char *sDeviceID, int32_t iOpenFlags, void **phDevice) override;
    int32_t CloseDevice(const char *sDeviceID) override;
    std::string GetID() override;

    int32_t Open() override;
    int32_t Close() override;
    void CreatePortInfo() override = 0;

    // IRegisterSpace
    int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

    // Makes, opens and enters the device module of the entry at `index`,
    // stores it in the entry and writes its handle.
    virtual int32_t CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice) = 0;

protected:
    void DeclareRegisters();
    // Updates the device list if no update ran yet; the lock is held.
    int32_t UpdateDeviceListOnce();
    // Shows entry `index` in the Device* registers ("No Device selected"
    // when there is none).
    void UpdateDeviceSelection(uint32_t index);
    uint32_t LargestDeviceIndex() const;
    int32_t SelectedDeviceAccessStatus() const;

    std::shared_ptr<IEnumerationInfo> interfaceInfo_;
    uint32_t selectedDevice_ = 0;
    bool deviceListUpdated_ = false;
    std::vector<ModuleListEntry<IDevice>> devices_;
};
