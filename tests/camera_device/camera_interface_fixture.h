/*
 * Test fixtures for the camera interface module: interface information for kInterfaceID, a device
 * module that only opens and closes its camera, a factory that makes such devices, and a scope
 * that swaps in fake camera modules. While a ScopedFakeCameraModules lives, each camera module
 * built through GenTLProducer is a FakeCameraModule sharing one journal, and the factory is
 * cleared when the scope ends.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera_device/interface.h"
#include "capture/discovery/camera_module_factory.h"
#include "gentl/framework/default_device.h"
#include "gentl/framework/interface_info.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "tests/capture/board_fixture.h"
#include "tests/capture/discovery/fake_camera_module.h"

namespace camera_device_testing {

constexpr const char *kInterfaceID = "Veltra XELO GenTL Interface Module";

inline std::shared_ptr<IEnumerationInfo> InterfaceInformation()
{
    return std::make_shared<CDefaultInterfaceInfo>(kInterfaceID, "Custom", "MIPI CSI-2", 5);
}

// A device module that opens and closes its camera and nothing else.
class CameraOnlyDevice final : public CDefaultDevice {
public:
    CameraOnlyDevice(std::shared_ptr<GenTLProducer::Camera> camera, std::shared_ptr<IEnumerationInfo> info,
                     void *hInterface, int32_t openFlags)
        : CDefaultDevice(std::move(info), hInterface, openFlags), camera_(std::move(camera))
    {
    }

    void CreatePortInfo() override
    {
        SetPortInfo(std::make_shared<CDefaultPortInfo>(
            CDefaultPortInfo::kLittleEndian,
            CDefaultPortInfo::Texts{"Veltra XELO GenTL Device Port", "Device", "DevicePort", "Veltra", "kwM3800-25xne",
                                    "2.1.0", "Custom", "device"}));
    }
    // The device offers no port and no data stream.
    int32_t GetPort(void **) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t CreateDataStream(uint32_t, void **) override { return GC_ERR_NOT_IMPLEMENTED; }

    // The base module opens first; if the camera then reports failure with a non-zero result, the
    // base is closed again so a failed Open leaves neither side open, and the module lock is held
    // across both steps.
    int32_t Open() override
    {
        ModuleLock lock(*this);
        const int32_t status = CDefaultDevice::Open();
        if (status != GC_ERR_SUCCESS)
            return status;
        if (camera_->CameraOpen() != 0) {
            CDefaultDevice::Close();
            return GC_ERR_ERROR;
        }
        return GC_ERR_SUCCESS;
    }
    int32_t Close() override
    {
        // The camera is closed before the base module, the reverse of the order in Open.
        ModuleLock lock(*this);
        camera_->CameraClose();
        return CDefaultDevice::Close();
    }

    const std::shared_ptr<GenTLProducer::Camera> &camera() const { return camera_; }

private:
    std::shared_ptr<GenTLProducer::Camera> camera_;
};

inline Interface::DeviceModuleFactory CameraOnlyDevices()
{
    return [](std::shared_ptr<GenTLProducer::Camera> camera, std::shared_ptr<IEnumerationInfo> info, void *hInterface,
              int32_t openFlags) -> std::shared_ptr<IDevice> {
        return std::make_shared<CameraOnlyDevice>(std::move(camera), std::move(info), hInterface, openFlags);
    };
}

// Fake camera modules made by OpenInstalledCameraModule while it lives.
class ScopedFakeCameraModules {
public:
    ScopedFakeCameraModules()
    {
        // journal_ is set by its member initializer before this body runs, so the lambda copies a
        // live shared pointer and every fake module shares the same journal.
        GenTLProducer::SetCameraModuleFactory([journal = journal_](const std::string &path, PlatformPipelineQuirks) {
            return std::make_unique<discovery_testing::FakeCameraModule>(journal, path);
        });
    }
    // Clearing the factory puts module creation back to its default for the tests that follow.
    ~ScopedFakeCameraModules() { GenTLProducer::SetCameraModuleFactory(nullptr); }

    const discovery_testing::ModuleJournal &journal() const { return *journal_; }

private:
    std::shared_ptr<discovery_testing::ModuleJournal> journal_ = std::make_shared<discovery_testing::ModuleJournal>();
};

} // namespace camera_device_testing
