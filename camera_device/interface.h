#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "capture/discovery/camera_device_manager.h"
#include "gentl/framework/default_interface.h"

// The producer's "MIPI CSI-2" interface: discovery runs when it opens, its
// device list mirrors the usable cameras, and it makes the device module of
// the camera a consumer opens.
class Interface final : public CDefaultInterface {
public:
    static constexpr const char *kPortID = "Veltra XELO GenTL Interface Module";

    // Makes the (not yet opened) device module of one camera.
    using DeviceModuleFactory = std::function<std::shared_ptr<IDevice>(std::shared_ptr<GenTLProducer::Camera> camera,
                                                                       std::shared_ptr<IEnumerationInfo> deviceInfo,
                                                                       void *hInterface, int32_t openFlags)>;

    // Without a device module factory, opening a device fails.
    Interface(std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem,
              std::unique_ptr<GenTLProducer::CameraDeviceManager> cameraDeviceManager,
              DeviceModuleFactory deviceModuleFactory = nullptr);
    ~Interface() override;

    int32_t Open() override;
    int32_t Close() override;
    int32_t UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout) override;
    void CreatePortInfo() override;
    int32_t CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice) override;

private:
    void MarkEntriesUnseen();
    void MirrorCameras(const std::vector<std::shared_ptr<GenTLProducer::Camera>> &cameras);
    bool ListChanged() const;
    void DropVanishedEntries();
    void ShowSelection();
    // A record of the camera with an ID no entry has yet: the camera's own
    // ID, numbered when another camera's entry already has it.
    std::shared_ptr<IEnumerationInfo> RecordWithUnusedID(const CameraDeviceDescription &description) const;
    // The index of the camera's entry, or kModuleListEntryNotFound.
    size_t EntryOfCamera(const GenTLProducer::Camera &camera) const;
    // The camera the entry's record was made from.
    std::shared_ptr<GenTLProducer::Camera> CameraOfEntry(const ModuleListEntry<IDevice> &entry) const;
    static bool IsEntryOfCamera(const ModuleListEntry<IDevice> &entry, const GenTLProducer::Camera &camera);

    std::unique_ptr<GenTLProducer::CameraDeviceManager> cameraDeviceManager_;
    DeviceModuleFactory deviceModuleFactory_;
};
