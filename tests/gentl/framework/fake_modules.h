/*
 * Builds concrete modules the framework tests can open without hardware. FakeInterface holds a
 * fixed list of device records, and on each device-list update it appends any record whose ID is
 * not yet listed. CreateDevice then opens a FakeDevice for a listed entry, with the interface's
 * handle as its parent. A FakeDevice that opens successfully gains one stream entry named Stream0,
 * and CreateDataStream fills that entry with a FakeStream whose parent is the device's handle.
 * MakeInterfaceFactory packages the camera list for code that builds interfaces through an
 * InterfaceFactory, such as the system module.
 */
#pragma once

// Small concrete modules over the framework defaults: an interface whose
// devices the test chooses, devices with one stream "Stream0", and a stream
// module that only counts its opens and closes.

#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/default_device.h"
#include "gentl/framework/default_interface.h"
#include "gentl/framework/device_info.h"
#include "gentl/framework/interface_info.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/system_mcm.h"

namespace fakes {

// Builds a device record whose ID is composed from the fixed vendor, the model and the serial, so
// two records share an ID exactly when their serials match; FakeInterface relies on that ID to
// skip records it has already listed. With serial "42" the ID is "Veltra kwM3800-25xne (42)" and
// the display name is "camera 42".
inline std::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo(const std::string &serial, int32_t accessStatus = 1)
{
    return std::make_shared<CDefaultDeviceInfo>(CDefaultDeviceInfo::ComposeID("Veltra", "kwM3800-25xne", serial),
                                                "Veltra", "kwM3800-25xne", "Custom", "camera " + serial, accessStatus,
                                                5, "product", "maker", serial, "1.0", "");
}

// Stream module with no port: every port and event call answers GC_ERR_NOT_IMPLEMENTED, and tests
// read the public counters to see how often the owning device opened and closed it.
class FakeStream : public IModule {
public:
    explicit FakeStream(void *parent) : parent_(parent) {}

    int32_t GetNumPortURLs(uint32_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortInfo(int32_t, int32_t *, void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortURL(char *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortURLInfo(uint32_t, int32_t, int32_t *, void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t WritePort(uint64_t, const void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t ReadPort(uint64_t, void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t RegisterEvent(int32_t, void **) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t UnregisterEvent(int32_t) override { return GC_ERR_NOT_IMPLEMENTED; }
    void *GetParent() override { return parent_; }
    void *GetHandle() override { return handle_; }
    void SetHandle(void *handle) override { handle_ = handle; }
    int32_t Open() override
    {
        ++opens;
        return GC_ERR_SUCCESS;
    }
    int32_t Close() override
    {
        ++closes;
        // Close also passes the stream's handle to RemoveModuleHandle; unless SetHandle was
        // called, handle_ is still nullptr here.
        RemoveModuleHandle(handle_);
        return GC_ERR_SUCCESS;
    }

    int opens = 0;
    int closes = 0;

private:
    void *parent_;
    void *handle_ = nullptr;
};

class FakeDevice : public CDefaultDevice {
public:
    using CDefaultDevice::CDefaultDevice;

    void CreatePortInfo() override
    {
        SetPortInfo(std::make_shared<CDefaultPortInfo>(
            CDefaultPortInfo::kLittleEndian,
            CDefaultPortInfo::Texts{"Veltra XELO GenTL Device Port", "Device", "DevicePort", "Veltra", "kwM3800-25xne",
                                    "2.1.0", "Custom", "device"}));
    }

    int32_t GetPort(void **) override { return GC_ERR_NOT_IMPLEMENTED; }

    int32_t Open() override
    {
        // The lock is held across the base Open and the list change, so no other locked call on
        // this device sees it open without its stream entry.
        ModuleLock lock(*this);
        const int32_t status = CDefaultDevice::Open();
        if (status == GC_ERR_SUCCESS) {
            ModuleListEntry<IModule> entry;
            // The entry carries only the stream's information; its module stays empty until
            // CreateDataStream opens one into it.
            entry.information = std::make_shared<CDefaultInterfaceInfo>("Stream0", "Custom", "Stream0", 5);
            streams_.push_back(std::move(entry));
        }
        return status;
    }

    int32_t CreateDataStream(uint32_t index, void **phDataStream) override
    {
        ModuleLock lock(*this);
        // The stream's parent is this device's handle, and lastStream keeps a reference so a test
        // can inspect the counters after the call.
        auto stream = std::make_shared<FakeStream>(GetHandle());
        lastStream = stream;
        // index must name an existing stream entry; after a successful Open, index 0 is the only
        // one.
        return OpenAndEnterModule(stream, streams_[index].module, phDataStream);
    }

    std::shared_ptr<FakeStream> lastStream;
};

class FakeInterface : public CDefaultInterface {
public:
    FakeInterface(std::shared_ptr<IEnumerationInfo> info, void *hSystem,
                  std::vector<std::shared_ptr<CDefaultDeviceInfo>> cameras)
        : CDefaultInterface(std::move(info), hSystem), cameras_(std::move(cameras))
    {
    }

    void CreatePortInfo() override
    {
        SetPortInfo(std::make_shared<CDefaultPortInfo>(
            CDefaultPortInfo::kLittleEndian,
            CDefaultPortInfo::Texts{"Veltra XELO GenTL Interface Module", "Interface", "InterfacePort", "Veltra",
                                    "kwM3800-25xne", "2.1.0", "Custom", "MIPI CSI-2"}));
    }

    // One entry per camera; cameras listed before keep their entries.
    int32_t UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout) override
    {
        // Runs only while the interface is open, through WhenOpen. New records are appended with
        // added set before the base update runs, and the current selection is applied again
        // afterwards because the list may have grown.
        return WhenOpen([&] {
            for (const auto &camera : cameras_) {
                if (FindModuleListEntry(devices_, camera->GetID()) != kModuleListEntryNotFound)
                    continue;
                ModuleListEntry<IDevice> entry;
                entry.information = camera;
                entry.added = true;
                devices_.push_back(std::move(entry));
            }
            const int32_t status = CDefaultInterface::UpdateDeviceList(pbChanged, iTimeout);
            UpdateDeviceSelection(selectedDevice_);
            return status;
        });
    }

    int32_t CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice) override
    {
        ModuleLock lock(*this);
        // The device is built from the listed record and parented to this interface's handle, so a
        // test must set that handle first; the opened module is stored back in the same list
        // entry.
        auto device = std::make_shared<FakeDevice>(devices_[index].information, GetHandle(), iOpenFlags);
        return OpenAndEnterModule(device, devices_[index].module, phDevice);
    }

private:
    std::vector<std::shared_ptr<CDefaultDeviceInfo>> cameras_;
};

inline InterfaceFactory MakeInterfaceFactory(std::vector<std::shared_ptr<CDefaultDeviceInfo>> cameras)
{
    // The lambda captures the vector by value and copies it into each interface it builds; the
    // records themselves are shared, since only the pointers are copied.
    return [cameras](std::shared_ptr<IEnumerationInfo> info, void *hSystem) -> std::shared_ptr<IInterface> {
        return std::make_shared<FakeInterface>(std::move(info), hSystem, cameras);
    };
}

} // namespace fakes
