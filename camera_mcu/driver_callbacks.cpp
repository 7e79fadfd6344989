/*
 * Implements the two access methods of the camera driver as tables of plain functions: one issues
 * the driver's own ioctl requests, the other wraps the same records in one private V4L2 extended
 * control. The queries report failure as a negative errno value, while register transfers throw
 * std::runtime_error. Each transfer record is built by makeTransfer, which zeroes it and bounds
 * the length; for writes the payload is copied in first, and for reads it is copied out only after
 * the driver reports the full requested length. Every ioctl goes through platform::os().
 */
#include "camera_mcu/driver_callbacks.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/os.h"

namespace mcm {
namespace {

// Callers pass errno straight after the failed ioctl, before anything else can change it; the
// message is the prefix followed by strerror's text for that number.
[[noreturn]] void throwFailure(const std::string &prefix, int error)
{
    std::ostringstream text;
    text << prefix << std::strerror(error);
    throw std::runtime_error(text.str());
}

// Used when the ioctl succeeded but the record came back with a length other than the one
// requested; both counts go into the message.
[[noreturn]] void throwIncompleteRead(const std::string &prefix, long requested, unsigned received)
{
    std::ostringstream text;
    text << prefix << "Read incomplete - requested bytes (" << requested << ") != received bytes (" << received << ")";
    throw std::runtime_error(text.str());
}

// Zeroing first means unused data bytes and the padding byte reach the driver as zeros. Lengths 0
// through 256 (the data array's size) pass; -1 or 257 throw before any field is set, so the cast
// to uint16_t never truncates.
veltra_register_transfer makeTransfer(unsigned short address, long length, uint8_t direction)
{
    veltra_register_transfer transfer;
    std::memset(&transfer, 0, sizeof(transfer));
    if (length < 0 || length > static_cast<long>(VeltraTransferCapacity))
        throw std::runtime_error("Illegal transfer size requested");
    transfer.address = address;
    transfer.length = static_cast<uint16_t>(length);
    transfer.direction = direction;
    return transfer;
}

// A length of 0 copies nothing, so an empty write may pass a null buffer; makeTransfer has already
// bounded the length to the data array.
void copyPayload(veltra_register_transfer &transfer, const void *buffer, long length)
{
    if (length > 0)
        std::memcpy(transfer.data, buffer, static_cast<std::size_t>(length));
}

// Copies as many bytes as the driver reported, which callers have checked equals the requested
// length, so the caller's buffer needs exactly that many bytes.
void deliverPayload(const veltra_register_transfer &transfer, void *buffer)
{
    if (transfer.length > 0)
        std::memcpy(buffer, transfer.data, transfer.length);
}

// The driver writes the delivered byte count back into the record's length field; any other count
// than the one asked for is treated as a failed read.
bool deliveredAsRequested(const veltra_register_transfer &transfer, long length)
{
    return static_cast<long>(transfer.length) == length;
}

// Native requests.

int nativeVersion(int fd, unsigned short *major, unsigned short *minor)
{
    if (!major || !minor)
        return -EINVAL;
    // The driver packs the version into one 32-bit word, major in the high 16 bits and minor in
    // the low 16: a word of 0x00020003 gives 2.3.
    uint32_t word = 0xDEADBEEF;
    if (platform::os().ioctl(fd, VELTRA_IOC_GET_VERSION, &word) != 0)
        return -errno;
    *major = static_cast<unsigned short>(word >> 16);
    *minor = static_cast<unsigned short>(word & 0xFFFF);
    return 0;
}

// Shared by both record queries: the driver fills the record in place, and a failed ioctl yields
// minus errno, the same convention as nativeVersion.
template <typename Record>
int nativeQuery(int fd, unsigned long request, Record *record)
{
    if (!record)
        return -EINVAL;
    if (platform::os().ioctl(fd, request, record) != 0)
        return -errno;
    return 0;
}

int nativeDeviceInformation(int fd, veltra_device_information *information)
{
    return nativeQuery(fd, VELTRA_IOC_GET_DEVICE_INFORMATION, information);
}

int nativeCsiInformation(int fd, veltra_csi_information *information)
{
    return nativeQuery(fd, VELTRA_IOC_GET_CSI_INFORMATION, information);
}

void nativeRead(int fd, unsigned short address, void *buffer, long length)
{
    auto transfer = makeTransfer(address, length, VeltraDirectionRead);
    // Not a static string: a register read may fail while the exit handlers
    // of a process that ended during acquisition destroy statics.
    constexpr const char *prefix = "ioctl(VELTRA_IOC_READ_REGISTER) failed: ";
    // Only a negative return counts as failure here, while the queries above treat any non-zero
    // return as failure.
    if (platform::os().ioctl(fd, VELTRA_IOC_READ_REGISTER, &transfer) < 0)
        throwFailure(prefix, errno);
    if (!deliveredAsRequested(transfer, length))
        throwIncompleteRead(prefix, length, transfer.length);
    deliverPayload(transfer, buffer);
}

// A write has no delivered length to check; a non-negative ioctl return is its only sign of
// success.
void nativeWrite(int fd, unsigned short address, const void *buffer, long length)
{
    auto transfer = makeTransfer(address, length, VeltraDirectionWrite);
    copyPayload(transfer, buffer, length);
    if (platform::os().ioctl(fd, VELTRA_IOC_WRITE_REGISTER, &transfer) < 0)
        throwFailure("ioctl(VELTRA_IOC_WRITE_REGISTER) failed: ", errno);
}

// Private V4L2 controls.

// One control in one extended-control request; returns what ioctl returns.
int extControlRequest(int fd, unsigned long request, v4l2_ext_control &control)
{
    // The request carries exactly one control, the caller's own, so whatever the driver writes
    // back (the value, or the record behind ptr) lands where the caller can read it.
    v4l2_ext_controls controls;
    std::memset(&controls, 0, sizeof(controls));
    controls.which = 0;
    controls.count = 1;
    controls.controls = &control;
    return platform::os().ioctl(fd, request, &controls);
}

// A null payload leaves ptr zero, for controls whose answer comes back in value, such as the
// version; otherwise size tells the driver how many bytes ptr points to.
v4l2_ext_control makeControl(uint32_t id, uint32_t size, void *payload)
{
    v4l2_ext_control control;
    std::memset(&control, 0, sizeof(control));
    control.id = id;
    control.size = size;
    if (payload)
        control.ptr = payload;
    return control;
}

// Unlike the native request, the version arrives in the control's value field, and is split the
// same way: high 16 bits major, low 16 bits minor.
int extControlVersion(int fd, unsigned short *major, unsigned short *minor)
{
    if (!major || !minor)
        return -EINVAL;
    auto control = makeControl(VELTRA_CID_VERSION, 0, nullptr);
    if (extControlRequest(fd, VIDIOC_G_EXT_CTRLS, control) < 0)
        return -errno;
    auto word = static_cast<uint32_t>(control.value);
    *major = static_cast<unsigned short>(word >> 16);
    *minor = static_cast<unsigned short>(word & 0xFFFF);
    return 0;
}

template <typename Record>
int extControlQuery(int fd, uint32_t id, Record *record)
{
    // The record itself is the control's payload, sized by its type, so the driver fills it
    // directly.
    if (!record)
        return -EINVAL;
    auto control = makeControl(id, sizeof(Record), record);
    if (extControlRequest(fd, VIDIOC_G_EXT_CTRLS, control) < 0)
        return -errno;
    return 0;
}

int extControlDeviceInformation(int fd, veltra_device_information *information)
{
    int status = extControlQuery(fd, VELTRA_CID_DEVICE_INFORMATION, information);
    if (status != 0)
        return status;
    // Only this access method checks the kind tag; a successful request carrying another tag
    // returns -EPIPE, and the caller's record still holds what the driver wrote.
    return information->kindTag == VeltraDeviceInformationKindTag ? 0 : -EPIPE;
}

int extControlCsiInformation(int fd, veltra_csi_information *information)
{
    return extControlQuery(fd, VELTRA_CID_CSI_INFORMATION, information);
}

v4l2_ext_control transferControl(veltra_register_transfer &transfer)
{
    // The whole 262-byte record is the payload, all 256 data bytes included, whatever the transfer
    // length.
    return makeControl(VELTRA_CID_REGISTER_TRANSFER, sizeof(transfer), &transfer);
}

void sendTransfer(int fd, veltra_register_transfer &transfer)
{
    auto control = transferControl(transfer);
    // Here any non-zero return counts as failure, and errno is turned into the exception text.
    if (extControlRequest(fd, VIDIOC_S_EXT_CTRLS, control) != 0)
        throwFailure("send(): ioctl() failed: ", errno);
}

void receiveTransfer(int fd, veltra_register_transfer &transfer)
{
    auto control = transferControl(transfer);
    if (extControlRequest(fd, VIDIOC_G_EXT_CTRLS, control) != 0)
        throwFailure("receive(): ioctl() failed: ", errno);
}

// A read takes two requests on the same record in this order: setting the control passes address,
// length and direction, then getting it fetches the record back with its data and delivered
// length.
void extControlRead(int fd, unsigned short address, void *buffer, long length)
{
    auto transfer = makeTransfer(address, length, VeltraDirectionRead);
    sendTransfer(fd, transfer);
    receiveTransfer(fd, transfer);
    if (!deliveredAsRequested(transfer, length))
        throwIncompleteRead("read(): receive() failed: ", length, transfer.length);
    deliverPayload(transfer, buffer);
}

void extControlWrite(int fd, unsigned short address, const void *buffer, long length)
{
    auto transfer = makeTransfer(address, length, VeltraDirectionWrite);
    copyPayload(transfer, buffer, length);
    // A write is a single set request; no length comes back to check.
    sendTransfer(fd, transfer);
}

} // namespace

// Fields follow the struct's order: version, csiInformation, deviceInformation, read, write.
const CameraDriverCallbacks NativeIoctlDriverCallbacks = {
    nativeVersion, nativeCsiInformation, nativeDeviceInformation, nativeRead, nativeWrite,
};

const CameraDriverCallbacks ExtControlDriverCallbacks = {
    extControlVersion, extControlCsiInformation, extControlDeviceInformation, extControlRead, extControlWrite,
};

} // namespace mcm
