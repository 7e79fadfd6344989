#include "tests/consumer/fake_cameras/fake_cameras.h"

#include <cstring>
#include <stdexcept>

#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "gentl/handle_table.h"

namespace fake_cameras {

const char *const kSerialNumbers[2] = {"FAKE0001", "FAKE0002"};

namespace {

constexpr const char *kVendor = "Veltra";
constexpr const char *kModel = "kwM3800-25xne";
constexpr const char *kStreamID = "Stream0";

// The record of a device's data stream: its ID and TL type.
class StreamInfo : public IEnumerationInfo {
public:
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        if (iInfoCmd == STREAM_INFO_ID)
            return ReplyString("STREAM_INFO_ID", kStreamID, piType, pBuffer, piSize);
        if (iInfoCmd == STREAM_INFO_TLTYPE)
            return ReplyString("STREAM_INFO_TLTYPE", "Custom", piType, pBuffer, piSize);
        return ReplyNotImplemented(piType, piSize);
    }
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
            return ReplyInt32("MODULE_PRIVATE_INFO_TL_TYPE_VALUE", 5, piType, pBuffer, piSize);
        return ReplyNotImplemented(piType, piSize);
    }
    const char *GetID() override { return kStreamID; }
    std::shared_ptr<IEnumerationInfo> Clone() const override { return std::make_shared<StreamInfo>(); }
};

std::shared_ptr<CDefaultPortInfo> MakePortInfo(const char *id, const char *module, const char *portName)
{
    return std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::kLittleEndian,
                                              CDefaultPortInfo::Texts{id, module, portName, kVendor, kModel, "2.1.0",
                                                                      "Custom", "Veltra XELO GenTL Producer"});
}

std::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo(const std::string &serialNumber)
{
    const std::string userDefinedName;
    return std::make_shared<CDefaultDeviceInfo>(
        CDefaultDeviceInfo::ComposeID(kVendor, kModel, serialNumber), kVendor, kModel, "Custom",
        CDefaultDeviceInfo::ComposeDisplayName(userDefinedName, kModel, serialNumber), DEVICE_ACCESS_STATUS_READWRITE,
        5, "XELO", "Veltra Imaging", serialNumber, "1.0.0", userDefinedName);
}

} // namespace

RemotePort::RemotePort(std::string serialNumber) : serialNumber_(std::move(serialNumber)) {}

int32_t RemotePort::Open()
{
    ModuleLock lock(*this);
    CreatePortInfo();
    registerMap_.DeclareUInt32Register(kScratchRegister, CRegisterMap::kReadWrite, 0x12345678, nullptr);
    registerMap_.DeclareStringRegister(kSerialRegister, CRegisterMap::kReadOnly, serialNumber_.c_str(), 16, nullptr);
    registerMap_.DeclareUInt32Register(kBrokenLinkRegister, CRegisterMap::kReadOnly, 0, this);
    registerMap_.DeclareUInt32Register(kWriteOnlyRegister, CRegisterMap::kWriteOnly, 0, nullptr);
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

int32_t RemotePort::Close()
{
    ModuleLock lock(*this);
    registerMap_.Clear();
    ClosePort();
    return GC_ERR_SUCCESS;
}

void RemotePort::CreatePortInfo()
{
    SetPortInfo(MakePortInfo("Veltra XELO Test Device Port", "Device", "Device"));
}

int32_t RemotePort::WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize)
{
    return WhenOpen([&] {
        registerMap_.WritePort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    });
}

int32_t RemotePort::ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize)
{
    return WhenOpen([&] {
        registerMap_.ReadPort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    });
}

int RemotePort::OnRegisterWrite(uint64_t, uint8_t *, size_t)
{
    return 0;
}

int RemotePort::OnRegisterRead(uint64_t registerAddress, uint8_t *, size_t)
{
    if (registerAddress == kBrokenLinkRegister)
        throw std::runtime_error("camera link lost");
    return 0;
}

Stream::Stream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hDevice)
    : CDefaultStream(std::move(streamInfo), hDevice)
{
}

void Stream::CreatePortInfo()
{
    SetPortInfo(MakePortInfo("Veltra XELO GenTL Stream Port", "TLDataStream", "StreamPort"));
}

std::shared_ptr<CQueueableStreamBuffer> Stream::CreateBuffer(uint64_t index)
{
    return std::make_shared<CDefaultStreamBuffer>(index, GetHandle());
}

int32_t Stream::LowLevelPrepareAcquisition()
{
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelStartAcquisition()
{
    running_ = true;
    // The buffers already handed over are filled now.
    return LowLevelUpdateQueues();
}

int32_t Stream::LowLevelStopAcquisition()
{
    running_ = false;
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelAbortAcquisition()
{
    // Nothing is ever in flight: a buffer is filled the moment it is taken.
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelRegisterBuffer(CQueueableStreamBuffer *)
{
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelDeregisterBuffer(CQueueableStreamBuffer *)
{
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelQueueBuffer(CQueueableStreamBuffer *buffer)
{
    buffer->ResetFrameInfo();
    GetQueue(kInputQueue).Push(buffer);
    return LowLevelUpdateQueues();
}

int32_t Stream::LowLevelFlushAcquiring(uint32_t target)
{
    BufferQueue &acquiring = GetQueue(kAcquiringQueue);
    BufferQueue &destination = GetQueue(target);
    while (!acquiring.Empty())
        destination.Push(acquiring.Head());
    return GC_ERR_SUCCESS;
}

int32_t Stream::LowLevelUpdateQueues()
{
    BufferQueue &input = GetQueue(kInputQueue);
    BufferQueue &acquiring = GetQueue(kAcquiringQueue);
    while (!input.Empty())
        acquiring.Push(input.Head());
    if (!running_)
        return GC_ERR_SUCCESS;
    BufferQueue &output = GetQueue(kOutputQueue);
    while (!acquiring.Empty()) {
        // Every buffer of this stream comes from CreateBuffer.
        auto *buffer = static_cast<CDefaultStreamBuffer *>(acquiring.Head());
        Fill(*buffer);
        output.Push(buffer);
    }
    return GC_ERR_SUCCESS;
}

void Stream::Fill(CDefaultStreamBuffer &buffer)
{
    const uint64_t frame = ++frameCounter_;
    std::memset(buffer.GetBase(), static_cast<int>(frame & 0xFF), static_cast<size_t>(buffer.Size()));
    CDefaultStreamBuffer::FrameInfo &info = buffer.Frame();
    info.newData = true;
    info.frameID = frame;
    info.timestamp = frame;
    info.sizeFilled = buffer.Size();
    info.dataSize = buffer.Size();
}

uint64_t Stream::LowLevelGetPayloadSize()
{
    return 0;
}

platform::LevelPipe *Stream::GetNewBufferWaitHandle()
{
    // Filled buffers are in the output queue before any hook returns.
    return nullptr;
}

void Device::CreatePortInfo()
{
    SetPortInfo(MakePortInfo("Veltra XELO GenTL Device Port", "TLDevice", "DevicePort"));
}

int32_t Device::Open()
{
    ModuleLock lock(*this);
    const int32_t status = CDefaultDevice::Open();
    if (status != GC_ERR_SUCCESS)
        return status;
    remotePort_ = std::make_shared<RemotePort>(GetInfoString(deviceInfo_.get(), DEVICE_INFO_SERIAL_NUMBER, false));
    remotePort_->Open();
    remotePortHandle_ = reinterpret_cast<void *>(HandleTable::Instance().AddPort(remotePort_));
    ModuleListEntry<IModule> entry;
    entry.information = std::make_shared<StreamInfo>();
    streams_.push_back(std::move(entry));
    return GC_ERR_SUCCESS;
}

int32_t Device::Close()
{
    ModuleLock lock(*this);
    if (remotePort_) {
        HandleTable::Instance().Remove(reinterpret_cast<int64_t>(remotePortHandle_));
        remotePort_->Close();
        remotePort_.reset();
        remotePortHandle_ = nullptr;
    }
    return CDefaultDevice::Close();
}

int32_t Device::GetPort(void **phRemoteDevice)
{
    return WhenOpen([&] {
        *phRemoteDevice = remotePortHandle_;
        return GC_ERR_SUCCESS;
    });
}

int32_t Device::CreateDataStream(uint32_t index, void **phDataStream)
{
    ModuleLock lock(*this);
    auto stream = std::make_shared<Stream>(streams_.at(index).information, GetHandle());
    return OpenAndEnterModule(stream, streams_[index].module, phDataStream);
}

void Interface::CreatePortInfo()
{
    SetPortInfo(MakePortInfo("Veltra XELO GenTL Interface Module", "TLInterface", "InterfacePort"));
}

int32_t Interface::UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout)
{
    return WhenOpen([&] {
        bool added = false;
        for (const char *serialNumber : kSerialNumbers) {
            auto information = MakeDeviceInfo(serialNumber);
            if (FindModuleListEntry(devices_, information->GetID()) != kModuleListEntryNotFound)
                continue;
            ModuleListEntry<IDevice> entry;
            entry.information = std::move(information);
            entry.added = true;
            devices_.push_back(std::move(entry));
            added = true;
        }
        const int32_t status = CDefaultInterface::UpdateDeviceList(pbChanged, iTimeout);
        if (pbChanged != nullptr)
            *pbChanged = added ? 1 : 0;
        UpdateDeviceSelection(selectedDevice_);
        return status;
    });
}

int32_t Interface::CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice)
{
    ModuleLock lock(*this);
    auto device = std::make_shared<Device>(devices_.at(index).information, GetHandle(), iOpenFlags);
    return OpenAndEnterModule(device, devices_[index].module, phDevice);
}

} // namespace fake_cameras
