#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/default_module.h"
#include "gentl/framework/i_device.h"
#include "gentl/framework/i_register_space.h"
#include "gentl/framework/module_list_entry.h"

// The generic device module: the access status derived from the open flags,
// the data stream list, opening and closing stream modules, and the device
// port's registers with the stream selector and the DeviceLost event
// notification. The concrete device fills the stream list, makes the stream
// modules and the remote-device port, and raises the DeviceLost event when
// ConsumeEventNotification allows it.
class CDefaultDevice : public CDefaultModule<IDevice>, public IRegisterSpace {
public:
    // Device port registers.
    static constexpr uint64_t kStreamSelectorRegister = 0x0;
    static constexpr uint64_t kStreamSelectorMaxRegister = 0x4;
    static constexpr uint64_t kStreamIDRegister = 0x8;
    static constexpr uint64_t kDeviceIDRegister = 0x108;
    static constexpr uint64_t kDeviceSerialNumberRegister = 0x208;
    static constexpr uint64_t kDeviceVendorNameRegister = 0x308;
    static constexpr uint64_t kDeviceModelNameRegister = 0x408;
    static constexpr uint64_t kDeviceProductRegister = 0x508;
    static constexpr uint64_t kDeviceVersionRegister = 0x608;
    static constexpr uint64_t kDeviceManufacturerInfoRegister = 0x708;
    static constexpr uint64_t kDeviceTypeRegister = 0x808;
    static constexpr uint64_t kDeviceDisplayNameRegister = 0x840;
    static constexpr uint64_t kDeviceAccessStatusRegister = 0x940;
    static constexpr uint64_t kUnusedTwoRegister = 0x944;
    static constexpr uint64_t kUnusedTwoRegister2 = 0x948;
    static constexpr uint64_t kDeviceEndianessMechanismRegister = 0x94C;
    static constexpr uint64_t kDeviceUserDefinedNameRegister = 0x950;
    static constexpr uint64_t kEventSelectorRegister = 0x9A0;
    static constexpr uint64_t kEventNotificationRegister = 0x9A4;
    static constexpr uint64_t kDocumentRegister = 0x1000;

    // EventSelector values.
    static constexpr uint32_t kEventDeviceLost = 0;
    // EventNotification values.
    static constexpr uint32_t kNotificationOff = 0;
    static constexpr uint32_t kNotificationOn = 1;
    static constexpr uint32_t kNotificationOnce = 2;

    CDefaultDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, void *hInterface, int32_t iOpenFlags);
    ~CDefaultDevice() override;

    // IDevice
    int32_t GetNumDataStreams(uint32_t *piNumDataStreams) override;
    int32_t GetDataStreamID(uint32_t iIndex, char *sDataStreamID, size_t *piSize) override;
    int32_t OpenDataStream(const char *sDataStreamID, void **phDataStream) override;
    int32_t CloseDataStream(const char *sDataStreamID) override;
    int32_t GetAccessStatus() override;
    std::string GetID() override;

    int32_t Open() override;
    int32_t Close() override;
    void CreatePortInfo() override = 0;

    // IRegisterSpace
    int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

    // Makes, opens and enters the stream module of the entry at `index`,
    // stores it in the entry and writes its handle.
    virtual int32_t CreateDataStream(uint32_t index, void **phDataStream) = 0;

    // Asked by the concrete device before it raises an event: true when the
    // consumer wants it. "Once" turns itself off, so of several threads that
    // raise the event at the same time only one is told yes. Takes no lock.
    bool ConsumeEventNotification(uint32_t eventSelector);

    static int32_t AccessStatusFromOpenFlags(int32_t iOpenFlags);

protected:
    void DeclareRegisters();

    std::vector<ModuleListEntry<IModule>> streams_;
    std::shared_ptr<IEnumerationInfo> deviceInfo_;
    uint32_t selectedStream_ = 0;
    std::atomic<int32_t> accessStatus_;
    int32_t openFlags_;
    std::atomic<uint32_t> deviceLostNotification_{kNotificationOff};
};
