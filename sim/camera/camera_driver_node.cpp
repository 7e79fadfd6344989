#include "sim/camera/camera_driver_node.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/kernel_text.h"

namespace sim {
namespace {

// Bootstrap text registers, in the order of the device-information record.
constexpr uint16_t BootstrapTextOffsets[] = {0x0004, 0x0044, 0x0084, 0x00C4, 0x0104, 0x0144, 0x0184};

int fail(int error)
{
    errno = error;
    return -1;
}

bool isReadOnlyControl(uint32_t id)
{
    return id == VELTRA_CID_VERSION || id == VELTRA_CID_DEVICE_INFORMATION || id == VELTRA_CID_CSI_INFORMATION;
}

template <typename Record>
Record *payloadOf(v4l2_ext_control &control)
{
    if (control.size != sizeof(Record) || !control.ptr)
        return nullptr;
    return static_cast<Record *>(control.ptr);
}

} // namespace

CameraDriverNode::CameraDriverNode(dev_t number, CameraDriverConfig config,
                                   std::shared_ptr<CameraMicrocontroller> microcontroller)
    : DeviceNode(number), config_(config), microcontroller_(std::move(microcontroller))
{
}

int CameraDriverNode::ioctl(int fd, unsigned long request, void *argument)
{
    if (!argument)
        return fail(EFAULT);
    if (takeInterruption())
        return fail(EINTR);
    if (request == VIDIOC_G_EXT_CTRLS || request == VIDIOC_S_EXT_CTRLS)
        return controlRequest(fd, request, argument);
    return nativeRequest(request, argument);
}

void CameraDriverNode::release(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pendingReads_.erase(fd);
}

int CameraDriverNode::nativeRequest(unsigned long request, void *argument)
{
    const bool native = config_.accessMethod == CameraAccessMethod::NativeRequests;
    if (!native) {
        if (request == VELTRA_IOC_GET_VERSION && config_.nativeVersionAnswersZero) {
            *static_cast<uint32_t *>(argument) = 0;
            return 0;
        }
        return fail(ENOTTY);
    }
    switch (request) {
    case VELTRA_IOC_GET_VERSION:
        return version(*static_cast<uint32_t *>(argument));
    case VELTRA_IOC_GET_DEVICE_INFORMATION:
        return deviceInformation(*static_cast<veltra_device_information *>(argument));
    case VELTRA_IOC_GET_CSI_INFORMATION:
        return csiInformation(*static_cast<veltra_csi_information *>(argument));
    case VELTRA_IOC_READ_REGISTER:
        return executeTransfer(*static_cast<veltra_register_transfer *>(argument), mcm::VeltraDirectionRead);
    case VELTRA_IOC_WRITE_REGISTER:
        return executeTransfer(*static_cast<veltra_register_transfer *>(argument), mcm::VeltraDirectionWrite);
    default:
        return fail(ENOTTY);
    }
}

int CameraDriverNode::controlRequest(int fd, unsigned long request, void *argument)
{
    if (config_.accessMethod != CameraAccessMethod::ExtendedControls)
        return fail(ENOTTY);
    auto &controls = *static_cast<v4l2_ext_controls *>(argument);
    if (controls.which != V4L2_CTRL_WHICH_CUR_VAL || controls.count != 1 || !controls.controls)
        return fail(EINVAL);
    auto &control = controls.controls[0];
    return request == VIDIOC_G_EXT_CTRLS ? getControl(fd, control) : setControl(fd, control);
}

int CameraDriverNode::getControl(int fd, v4l2_ext_control &control)
{
    switch (control.id) {
    case VELTRA_CID_VERSION: {
        uint32_t word = 0;
        int result = version(word);
        control.value = static_cast<int32_t>(word);
        return result;
    }
    case VELTRA_CID_DEVICE_INFORMATION: {
        auto *record = payloadOf<veltra_device_information>(control);
        return record ? deviceInformation(*record) : fail(EINVAL);
    }
    case VELTRA_CID_CSI_INFORMATION: {
        auto *record = payloadOf<veltra_csi_information>(control);
        return record ? csiInformation(*record) : fail(EINVAL);
    }
    case VELTRA_CID_REGISTER_TRANSFER: {
        auto *record = payloadOf<veltra_register_transfer>(control);
        if (!record)
            return fail(EINVAL);
        std::lock_guard<std::mutex> lock(mutex_);
        auto pending = pendingReads_.find(fd);
        if (pending == pendingReads_.end())
            return fail(ENODATA);
        *record = pending->second;
        pendingReads_.erase(pending);
        return 0;
    }
    default:
        return fail(EINVAL);
    }
}

int CameraDriverNode::setControl(int fd, v4l2_ext_control &control)
{
    if (control.id != VELTRA_CID_REGISTER_TRANSFER)
        return fail(isReadOnlyControl(control.id) ? EACCES : EINVAL);
    auto *record = payloadOf<veltra_register_transfer>(control);
    if (!record)
        return fail(EINVAL);
    veltra_register_transfer transfer = *record;
    const bool isRead = transfer.direction == mcm::VeltraDirectionRead;
    int result = executeTransfer(transfer, transfer.direction);
    if (result == 0 && isRead) {
        std::lock_guard<std::mutex> lock(mutex_);
        pendingReads_[fd] = transfer;
    }
    return result;
}

int CameraDriverNode::version(uint32_t &word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!versionWordUnwritten_)
        word = (uint32_t{config_.interfaceMajor} << 16) | config_.interfaceMinor;
    return 0;
}

int CameraDriverNode::deviceInformation(veltra_device_information &record)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (deviceInformationFails_)
            return fail(EIO);
        std::memset(&record, 0, sizeof(record));
        record.kindTag = kindTag_;
    }
    record.versionWord = config_.deviceVersionWord;
    char(*fields[])[65] = {&record.vendorName,     &record.modelName,        &record.familyName,
                           &record.deviceVersion,  &record.manufacturerInfo, &record.serialNumber,
                           &record.userDefinedName};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        platform::SetKernelText(*fields[i], microcontroller_->bootstrapText(BootstrapTextOffsets[i]));
    return 0;
}

int CameraDriverNode::csiInformation(veltra_csi_information &record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (csiInformationFails_)
        return fail(EIO);
    std::memset(&record, 0, sizeof(record));
    record.linkFrequency = config_.linkFrequency;
    record.dataLanes = config_.dataLanes;
    std::copy(std::begin(config_.laneMap), std::end(config_.laneMap), record.laneMap);
    return 0;
}

int CameraDriverNode::executeTransfer(veltra_register_transfer &transfer, uint8_t expectedDirection)
{
    if (transfer.direction != expectedDirection ||
        (expectedDirection != mcm::VeltraDirectionRead && expectedDirection != mcm::VeltraDirectionWrite) ||
        transfer.length > mcm::VeltraTransferCapacity)
        return fail(EINVAL);

    std::lock_guard<std::mutex> lock(mutex_);
    const bool isRead = expectedDirection == mcm::VeltraDirectionRead;
    DriverTransfer record{isRead ? DriverTransfer::Read : DriverTransfer::Write, transfer.address, transfer.length,
                          false};
    if (takeInjectedFailure()) {
        transfers_.push_back(record);
        return fail(transferError_);
    }
    int error = 0;
    if (isRead) {
        transfer.length = std::min(transfer.length, readDeliveryLimit_.value_or(transfer.length));
        error = microcontroller_->read(transfer.address, transfer.data, transfer.length);
    } else {
        error = microcontroller_->write(transfer.address, transfer.data, transfer.length);
    }
    record.succeeded = error == 0;
    transfers_.push_back(record);
    return error == 0 ? 0 : fail(error);
}

std::vector<DriverTransfer> CameraDriverNode::transfers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transfers_;
}

std::size_t CameraDriverNode::transferCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transfers_.size();
}

void CameraDriverNode::clearTransfers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    transfers_.clear();
}

void CameraDriverNode::setVersionWordUnwritten(bool unwritten)
{
    std::lock_guard<std::mutex> lock(mutex_);
    versionWordUnwritten_ = unwritten;
}

void CameraDriverNode::setDeviceInformationFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deviceInformationFails_ = fails;
}

void CameraDriverNode::setCsiInformationFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    csiInformationFails_ = fails;
}

void CameraDriverNode::setKindTag(uint32_t kindTag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kindTag_ = kindTag;
}

void CameraDriverNode::setReadDeliveryLimit(std::optional<uint16_t> limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    readDeliveryLimit_ = limit;
}

void CameraDriverNode::injectTransferFailure(std::size_t after, std::size_t count, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    transfersUntilFailure_ = after;
    failingTransfers_ = count;
    transferError_ = error;
}

void CameraDriverNode::interruptRequests(std::size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requestsToInterrupt_ = count;
}

std::size_t CameraDriverNode::interruptedRequestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return interruptedRequests_;
}

bool CameraDriverNode::takeInterruption()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (requestsToInterrupt_ == 0)
        return false;
    --requestsToInterrupt_;
    ++interruptedRequests_;
    return true;
}

bool CameraDriverNode::takeInjectedFailure()
{
    if (failingTransfers_ == 0)
        return false;
    if (transfersUntilFailure_ > 0) {
        --transfersUntilFailure_;
        return false;
    }
    --failingTransfers_;
    return true;
}

std::shared_ptr<CameraDriverNode> makeSimulatedCamera(SimulatedCameraConfig config)
{
    auto microcontroller = std::make_shared<CameraMicrocontroller>(std::move(config.microcontroller));
    return std::make_shared<CameraDriverNode>(config.number, config.driver, std::move(microcontroller));
}

} // namespace sim
