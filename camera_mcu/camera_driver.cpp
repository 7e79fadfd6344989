/*
 * Opens a node of the camera kernel driver and talks to it through one of two callback tables:
 * native ioctls when the node answers their version query, extended controls otherwise. The
 * implementation owns the file descriptor and the chosen table. The constructor opens the node,
 * picks the table and only then checks the interface version through it. Device information, CSI
 * lane settings and raw register transfers all go through that same table.
 */
#include "camera_mcu/camera_driver.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "camera_mcu/driver_callbacks.h"
#include "platform/kernel_text.h"
#include "platform/os.h"
#include "platform/unique_fd.h"

namespace mcm {
namespace {

constexpr uint16_t SupportedInterfaceMajor = 1;
constexpr uint16_t SupportedInterfaceMinor = 1;

// Both parts start at zero, so a callback that leaves them untouched yields 0.0. The status is
// handed out only when a pointer is given.
InterfaceVersion queryVersion(const CameraDriverCallbacks &callbacks, int fd, int *status = nullptr)
{
    unsigned short major = 0;
    unsigned short minor = 0;
    int result = callbacks.version(fd, &major, &minor);
    if (status)
        *status = result;
    return InterfaceVersion{major, minor};
}

const CameraDriverCallbacks &chooseAccessMethod(int fd)
{
    int status = 0;
    auto native = queryVersion(NativeIoctlDriverCallbacks, fd, &status);
    // A zero status that reports version 0.0 counts as no answer, so such a node is driven through
    // extended controls.
    bool nativeAnswered = status == 0 && (native.major != 0 || native.minor != 0);
    return nativeAnswered ? NativeIoctlDriverCallbacks : ExtControlDriverCallbacks;
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const InterfaceVersion &version)
{
    // Prints as major.minor, for example 1.1.
    return stream << version.major << "." << version.minor;
}

class CameraDriver::Implementation {
public:
    explicit Implementation(std::string devicePath) : devicePath_(std::move(devicePath)) {}

    void open()
    {
        fd_ = platform::UniqueFd<platform::CloseThroughOs>(platform::os().open(devicePath_, O_RDWR));
        if (!fd_)
            throw std::system_error(errno, std::generic_category(), "Could not open camara device " + devicePath_);
        // Chosen once per driver object; every later query and transfer of this object uses the
        // same table.
        callbacks_ = chooseAccessMethod(fd_.get());
    }

    void checkInterfaceVersion() const
    {
        auto version = interfaceVersion();
        // Only the major version must match: a driver reporting 1.3 passes, while 2.0 or 0.x
        // throws.
        if (version.major == SupportedInterfaceMajor)
            return;
        std::ostringstream text;
        text << "Veltra Interface version mismatch: expected: " << SupportedInterfaceMajor << "."
             << SupportedInterfaceMinor << ", got: " << version;
        throw VersionMismatchError(text.str());
    }

    // A failed device-information query, by its status: minus errno, or
    // -EPIPE for a record of the wrong kind.
    [[noreturn]] void throwDeviceInformationError(int status) const
    {
        std::string text = "Could not read the device information of camera device " + devicePath_;
        if (status == -EPIPE)
            text += " (record of unexpected kind)";
        // A status of -ENODEV is reported as ENODEV; a positive status carries no errno and is
        // reported as EIO.
        throw std::system_error(status < 0 ? -status : EIO, std::generic_category(), text);
    }

    InterfaceVersion interfaceVersion() const { return queryVersion(callbacks_, fd_.get()); }
    const CameraDriverCallbacks &callbacks() const { return callbacks_; }
    int fd() const { return fd_.get(); }

private:
    std::string devicePath_;
    platform::UniqueFd<platform::CloseThroughOs> fd_;
    CameraDriverCallbacks callbacks_;
};

CameraDriver::CameraDriver(std::string devicePath)
    : implementation_(std::make_unique<Implementation>(std::move(devicePath)))
{
    // Opening comes first because the version check queries through the callbacks chosen on open.
    // If either step throws, no driver object is left.
    implementation_->open();
    implementation_->checkInterfaceVersion();
}

CameraDriver::~CameraDriver() = default;
CameraDriver::CameraDriver(CameraDriver &&) noexcept = default;
CameraDriver &CameraDriver::operator=(CameraDriver &&) noexcept = default;

InterfaceVersion CameraDriver::getInterfaceVersion() const
{
    return implementation_->interfaceVersion();
}

DeviceInformation CameraDriver::getDeviceInformation() const
{
    veltra_device_information record;
    // Zeroed so that any field the driver leaves untouched holds zeros rather than stack contents.
    std::memset(&record, 0, sizeof(record));
    const int status = implementation_->callbacks().deviceInformation(implementation_->fd(), &record);
    if (status != 0)
        implementation_->throwDeviceInformationError(status);

    DeviceInformation information;
    // The upper 16 bits hold the major version and the lower 16 the minor, so 0x00010002 gives
    // 1.2.
    information.versionMajor = static_cast<uint16_t>(record.versionWord >> 16);
    information.versionMinor = static_cast<uint16_t>(record.versionWord & 0xFFFF);
    information.vendorName = platform::KernelText(record.vendorName);
    information.modelName = platform::KernelText(record.modelName);
    information.familyName = platform::KernelText(record.familyName);
    information.deviceVersion = platform::KernelText(record.deviceVersion);
    information.manufacturerInfo = platform::KernelText(record.manufacturerInfo);
    information.serialNumber = platform::KernelText(record.serialNumber);
    information.userDefinedName = platform::KernelText(record.userDefinedName);
    return information;
}

CsiConfiguration CameraDriver::getCsiConfiguration() const
{
    veltra_csi_information record;
    std::memset(&record, 0, sizeof(record));
    // A failed query leaves zero lanes, which is refused below.
    implementation_->callbacks().csiInformation(implementation_->fd(), &record);

    // Only four lanes fit laneAssignment, so any count outside 1 to 4 throws before the copy.
    if (record.dataLanes < 1 || record.dataLanes > 4)
        throw std::system_error(EINVAL, std::generic_category(),
                                "Invalid number of data lanes (" + std::to_string(record.dataLanes) + ") configured");

    CsiConfiguration configuration;
    // The lane rate is twice the link frequency: a link frequency of 400000000 gives 800000000
    // bits per second for each lane.
    configuration.laneDataRate = 2 * record.linkFrequency;
    configuration.laneCount = record.dataLanes;
    // Only the first laneCount entries are copied; the rest of laneAssignment stays zero.
    for (unsigned lane = 0; lane < record.dataLanes; ++lane)
        configuration.laneAssignment[lane] = record.laneMap[lane];
    return configuration;
}

void CameraDriver::readRegister(uint16_t address, void *buffer, long length)
{
    // Goes straight to the access method chosen on open, using the node's descriptor.
    implementation_->callbacks().read(implementation_->fd(), address, buffer, length);
}

void CameraDriver::writeRegister(uint16_t address, const void *buffer, long length)
{
    implementation_->callbacks().write(implementation_->fd(), address, buffer, length);
}

} // namespace mcm
