#pragma once

#include <memory>
#include <vector>

#include "gentl/framework/default_module.h"
#include "gentl/framework/i_interface.h"
#include "gentl/framework/i_register_space.h"
#include "gentl/framework/i_system.h"
#include "gentl/framework/module_list_entry.h"

// The generic system module: the interface list, the system port's registers
// with the interface selector, and the rules for opening and closing
// interfaces. The producer's system module fills the list and makes the
// interface modules.
class CDefaultSystem : public CDefaultModule<ISystem>, public IRegisterSpace {
public:
    // System port registers.
    static constexpr uint64_t kInterfaceCountRegister = 0x4;
    static constexpr uint64_t kInterfaceSelectorRegister = 0x8;
    static constexpr uint64_t kInterfaceSelectorMaxRegister = 0xC;
    static constexpr uint64_t kInterfaceUpdateListRegister = 0x44;
    static constexpr uint64_t kVendorNameRegister = 0x48;
    static constexpr uint64_t kModelNameRegister = 0x88;
    static constexpr uint64_t kVersionRegister = 0xC8;
    static constexpr uint64_t kGenTLVersionMinorRegister = 0xD8;
    static constexpr uint64_t kGenTLVersionMajorRegister = 0xDC;
    static constexpr uint64_t kSFNCVersionMinorRegister = 0xE8;
    static constexpr uint64_t kSFNCVersionMajorRegister = 0xEC;
    static constexpr uint64_t kFileNameRegister = 0x100;
    static constexpr uint64_t kPathRegister = 0x200;
    static constexpr uint64_t kDisplayNameRegister = 0x600;
    static constexpr uint64_t kTLTypeTextRegister = 0x700;
    static constexpr uint64_t kInterfaceIDRegister = 0x740;
    static constexpr uint64_t kInterfaceDisplayNameRegister = 0x840;
    static constexpr uint64_t kTLTypeRegister = 0x940;
    static constexpr uint64_t kDocumentRegister = 0x944;
    static constexpr uint64_t kTLIDRegister = 0x10000;

    explicit CDefaultSystem(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CDefaultSystem() override;

    // ISystem
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t UpdateInterfaceList(uint8_t *pbChanged, uint64_t iTimeout) override;
    int32_t GetNumInterfaces(uint32_t *piNumIfaces) override;
    int32_t GetInterfaceID(uint32_t iIndex, char *sID, size_t *piSize) override;
    int32_t GetInterfaceInfo(const char *sIfaceID, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                             size_t *piSize) override;
    int32_t OpenInterface(const char *sIfaceID, void **phIface) override;
    int32_t CloseInterface(const char *sIfaceID) override;

    int32_t Open() override;
    int32_t Close() override;
    void CreatePortInfo() override = 0;

    // IRegisterSpace
    int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

    // Makes, opens and enters the interface module of the entry at `index`.
    virtual int32_t CreateInterface(uint32_t index, void **phIface) = 0;

protected:
    void DeclareRegisters();
    // Keeps the selector inside the list and writes it to its register.
    void ClampInterfaceSelector();
    void UpdateInterfaceSelection(uint32_t index);
    uint32_t LargestInterfaceIndex() const;

    std::vector<ModuleListEntry<IInterface>> interfaces_;
    uint32_t selectedInterface_ = 0;
    std::shared_ptr<IEnumerationInfo> systemInfo_;
};
