#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "camera_mcu/driver_interface.h"
#include "sim/camera/camera_microcontroller.h"
#include "sim/device_node.h"

namespace sim {

enum class CameraAccessMethod {
    NativeRequests,   // the driver's own requests of type 'B'
    ExtendedControls, // private V4L2 controls through the extended-control requests
};

struct CameraDriverConfig {
    CameraAccessMethod accessMethod = CameraAccessMethod::NativeRequests;
    uint16_t interfaceMajor = 1;
    uint16_t interfaceMinor = 1;
    // A node of the control method whose native version request succeeds
    // with 0.0 (all other native requests are unknown to it).
    bool nativeVersionAnswersZero = false;
    uint32_t deviceVersionWord = 0x00020003;
    uint64_t linkFrequency = 456000000;
    uint8_t dataLanes = 4;
    uint8_t laneMap[4] = {1, 2, 3, 4};
};

// One register transfer as the driver received it.
struct DriverTransfer {
    enum Direction { Read, Write };
    Direction direction;
    uint16_t address;
    std::size_t length;
    bool succeeded;
};

// The camera driver's character device: answers the driver's requests for
// the microcontroller behind it, by the configured access method. Device
// information is read from the microcontroller's bootstrap block.
class CameraDriverNode : public DeviceNode {
public:
    CameraDriverNode(dev_t number, CameraDriverConfig config, std::shared_ptr<CameraMicrocontroller> microcontroller);

    int ioctl(int fd, unsigned long request, void *argument) override;
    void release(int fd) override;

    CameraMicrocontroller &microcontroller() { return *microcontroller_; }
    const CameraDriverConfig &config() const { return config_; }

    // The register transfers received so far, in order.
    std::vector<DriverTransfer> transfers() const;
    std::size_t transferCount() const;
    void clearTransfers();

    // Fault injection.
    // The native version request succeeds without writing the version word.
    void setVersionWordUnwritten(bool unwritten);
    void setDeviceInformationFails(bool fails);
    void setCsiInformationFails(bool fails);
    void setKindTag(uint32_t kindTag);
    // Reads deliver at most this many bytes.
    void setReadDeliveryLimit(std::optional<uint16_t> limit);
    // After `after` further successful transfers, the next `count` transfers
    // fail with the error; later ones succeed again.
    void injectTransferFailure(std::size_t after, std::size_t count = SIZE_MAX, int error = EIO);
    // The next `count` requests of any kind are interrupted by a signal
    // (EINTR) before they do anything.
    void interruptRequests(std::size_t count);
    std::size_t interruptedRequestCount() const;

private:
    int nativeRequest(unsigned long request, void *argument);
    int controlRequest(int fd, unsigned long request, void *argument);
    int getControl(int fd, v4l2_ext_control &control);
    int setControl(int fd, v4l2_ext_control &control);
    int version(uint32_t &word);
    int deviceInformation(veltra_device_information &record);
    int csiInformation(veltra_csi_information &record);
    int executeTransfer(veltra_register_transfer &transfer, uint8_t expectedDirection);
    // Called under the lock for each transfer.
    bool takeInjectedFailure();
    bool takeInterruption();

    const CameraDriverConfig config_;
    const std::shared_ptr<CameraMicrocontroller> microcontroller_;

    mutable std::mutex mutex_;
    std::vector<DriverTransfer> transfers_;
    std::map<int, veltra_register_transfer> pendingReads_;
    bool versionWordUnwritten_ = false;
    bool deviceInformationFails_ = false;
    bool csiInformationFails_ = false;
    uint32_t kindTag_ = mcm::VeltraDeviceInformationKindTag;
    std::optional<uint16_t> readDeliveryLimit_;
    std::size_t transfersUntilFailure_ = 0;
    std::size_t failingTransfers_ = 0;
    int transferError_ = EIO;
    std::size_t requestsToInterrupt_ = 0;
    std::size_t interruptedRequests_ = 0;
};

struct SimulatedCameraConfig {
    dev_t number = 0;
    CameraDriverConfig driver;
    MicrocontrollerConfig microcontroller = defaultMicrocontrollerConfig();
};

// A camera driver node with its microcontroller.
std::shared_ptr<CameraDriverNode> makeSimulatedCamera(SimulatedCameraConfig config = {});

} // namespace sim
