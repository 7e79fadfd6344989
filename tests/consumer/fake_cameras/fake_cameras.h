#pragma once

// Cameras for the test twin of the producer library: an interface that
// always finds the same two cameras, devices with one data stream "Stream0"
// over a fake acquisition, and a remote-device port with a small register
// map. The twin's composition root installs them as the system module's
// interface factory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/default_device.h"
#include "gentl/framework/default_interface.h"
#include "gentl/framework/default_port.h"
#include "gentl/framework/device_info.h"
#include "gentl/framework/register_map.h"
#include "gentl/framework/stream/default_stream.h"
#include "gentl/framework/stream/default_stream_buffer.h"

namespace fake_cameras {

// The two cameras' serial numbers, in list order.
extern const char *const kSerialNumbers[2];

// Remote-device port registers.
constexpr uint64_t kScratchRegister = 0x0;      // read-write, 4 bytes, starts at 0x12345678
constexpr uint64_t kSerialRegister = 0x4;       // read-only text, 16 bytes
constexpr uint64_t kBrokenLinkRegister = 0x100; // readable, but every read fails in the camera link
constexpr uint64_t kWriteOnlyRegister = 0x104;  // write-only, 4 bytes

class RemotePort : public CDefaultPort<IPort>, public IRegisterSpace {
public:
    explicit RemotePort(std::string serialNumber);

    int32_t Open() override;
    int32_t Close() override;
    void CreatePortInfo() override;
    int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) override;
    int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) override;

    int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

private:
    std::string serialNumber_;
    CRegisterMap registerMap_;
};

// A data stream over a fake acquisition that fills buffers as soon as it
// holds them while an acquisition runs. Buffers handed to it wait in the
// acquiring queue while none runs; a filled buffer carries its frame number
// (counted from 1 over the stream's life) in every byte, in its frame ID and
// in its timestamp, and goes to the output queue at once, whose pipe wakes
// the new-buffer event. Everything runs under the stream mutex.
class Stream : public CDefaultStream {
public:
    Stream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hDevice);

    void CreatePortInfo() override;

protected:
    std::shared_ptr<CQueueableStreamBuffer> CreateBuffer(uint64_t index) override;
    int32_t LowLevelPrepareAcquisition() override;
    int32_t LowLevelFlushAcquiring(uint32_t target) override;
    int32_t LowLevelStopAcquisition() override;
    int32_t LowLevelStartAcquisition() override;
    int32_t LowLevelAbortAcquisition() override;
    int32_t LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelQueueBuffer(CQueueableStreamBuffer *buffer) override;
    platform::LevelPipe *GetNewBufferWaitHandle() override;
    int32_t LowLevelUpdateQueues() override;
    uint64_t LowLevelGetPayloadSize() override;

private:
    void Fill(CDefaultStreamBuffer &buffer);

    bool running_ = false;
    uint64_t frameCounter_ = 0;
};

class Device : public CDefaultDevice {
public:
    using CDefaultDevice::CDefaultDevice;

    void CreatePortInfo() override;
    int32_t Open() override;
    int32_t Close() override;
    int32_t GetPort(void **phRemoteDevice) override;
    int32_t CreateDataStream(uint32_t index, void **phDataStream) override;

private:
    std::shared_ptr<RemotePort> remotePort_;
    void *remotePortHandle_ = nullptr;
};

class Interface : public CDefaultInterface {
public:
    using CDefaultInterface::CDefaultInterface;

    void CreatePortInfo() override;
    int32_t UpdateDeviceList(uint8_t *pbChanged, uint64_t iTimeout) override;
    int32_t CreateDevice(uint32_t index, int32_t iOpenFlags, void **phDevice) override;
};

} // namespace fake_cameras
