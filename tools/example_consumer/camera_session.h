#pragma once

// A camera of a loaded producer opened the way a GenICam consumer opens it,
// and its data stream with buffers of the library's memory: what the example
// consumer and the delivery benchmark grab frames through. Every failed call
// throws GenTLFailure; closing never throws.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/camera_registers.h"
#include "tools/producer_loader/producer_library.h"

namespace consumer {

// A GenTL call that failed: the call, its status and the last error.
class GenTLFailure : public std::runtime_error {
public:
    GenTLFailure(const ProducerFunctions &gentl, const std::string &call, GC_ERROR status);
    GC_ERROR status() const { return status_; }

private:
    GC_ERROR status_;
};

// The calling thread's last error as "<code> (<text>)".
std::string LastErrorText(const ProducerFunctions &gentl);

// The system, the first interface with a camera and that interface's first
// camera, opened with control access; the library must be initialised.
class OpenCamera {
public:
    explicit OpenCamera(const ProducerFunctions &gentl);
    // Another camera of the interface `first` opened, by its index there,
    // through the system and the interface `first` holds; closed before
    // `first`.
    OpenCamera(const OpenCamera &first, uint32_t index);
    ~OpenCamera();
    OpenCamera(const OpenCamera &) = delete;
    OpenCamera &operator=(const OpenCamera &) = delete;

    const ProducerFunctions &gentl() const { return gentl_; }
    TL_HANDLE system() const { return hTL_; }
    DEV_HANDLE device() const { return hDevice_; }
    PORT_HANDLE remotePort() const { return hRemote_; }
    const std::string &deviceID() const { return deviceID_; }

    // A 4-byte register of the camera.
    uint32_t readRegister(uint64_t address) const;
    void writeRegister(uint64_t address, uint32_t value) const;

private:
    void openFirstCamera();
    bool openCameraOf(const std::string &interfaceID);
    void openDevice(uint32_t index);
    void close() noexcept;

    const ProducerFunctions &gentl_;
    TL_HANDLE hTL_ = nullptr;
    IF_HANDLE hIface_ = nullptr;
    DEV_HANDLE hDevice_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
    std::string deviceID_;
    // Whether closing closes the system and the interface too.
    bool ownsSystem_ = true;
};

// A buffer the stream delivered; it goes back with CameraStream::requeue.
struct DeliveredBuffer {
    BUFFER_HANDLE handle = nullptr;
    const uint8_t *data = nullptr;
    uint64_t sizeFilled = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t pixelFormat = 0;
    uint64_t frameID = 0;
    uint64_t timestamp = 0; // nanoseconds, CLOCK_MONOTONIC on the simulated board
    bool incomplete = false;
};

// The camera's first data stream, with the new-buffer event registered and
// `bufferCount` buffers of the payload size allocated by the library and
// queued. Closing stops acquisition, discards the queues, revokes the buffers
// and closes the stream, in that order.
class CameraStream {
public:
    CameraStream(const OpenCamera &camera, size_t bufferCount);
    ~CameraStream();
    CameraStream(const CameraStream &) = delete;
    CameraStream &operator=(const CameraStream &) = delete;

    uint64_t payloadSize() const { return payloadSize_; }
    // The buffers it allocated; all are queued when it is made.
    size_t bufferCount() const { return buffers_.size(); }

    // The stream's acquisition, then the camera's.
    void start();
    // The camera's acquisition, then the stream's.
    void stop();
    // Moves or discards the buffers of the stream's queues (DSFlushQueue).
    void flush(ACQ_QUEUE_TYPE operation);

    // The next delivered buffer; none when none came within the timeout.
    std::optional<DeliveredBuffer> next(uint64_t timeoutMs);
    // The same in two steps: the handle EventGetData returns, then what the
    // buffer holds.
    std::optional<BUFFER_HANDLE> nextHandle(uint64_t timeoutMs);
    DeliveredBuffer describe(BUFFER_HANDLE buffer) const;
    void requeue(const DeliveredBuffer &buffer);

    uint64_t streamNumber(STREAM_INFO_CMD command) const;

private:
    uint64_t bufferNumber(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) const;
    void close() noexcept;

    const OpenCamera &camera_;
    const ProducerFunctions &gentl_;
    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
    uint64_t payloadSize_ = 0;
    std::vector<BUFFER_HANDLE> buffers_;
    bool acquiring_ = false;
};

} // namespace consumer
