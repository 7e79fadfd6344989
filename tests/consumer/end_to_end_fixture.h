#pragma once

// A consumer of the simulated-board library on the board ctest chooses for
// the process (VELTRA_SIM_BOARD, VELTRA_SIM_CAMERAS): it opens the board's
// cameras, configures them through their remote description evaluated by
// aravis's GenICam parser, streams into its own requeued buffers and checks
// every delivered buffer against the frame the simulated camera sent.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/consumer/loaded_producer.h"
#include "tests/consumer/port_document.h"

namespace consumer_test {

// The board of the process, its capture nodes running as fast as a consumer
// takes frames.
SimulatedBoardChoice EndToEndBoard();

constexpr uint64_t kFrameWait = 20000; // long for a frame, and still ends a hung test
constexpr uint64_t kNoFrameWait = 100; // long enough for a frame that should not come
constexpr uint32_t kSmallWidth = 320;
constexpr uint32_t kSmallHeight = 240;
constexpr size_t kConsumerBufferCount = 4; // as many as a consumer usually requeues

// What a delivered buffer must hold.
struct ExpectedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pixelFormat = 0; // PFNC
    uint64_t payloadSize = 0;
    sim::Scene scene; // what the camera's ISP shows
};

struct Delivery {
    GC_ERROR status = GC_ERR_ERROR;
    BUFFER_HANDLE buffer = nullptr;
};

// One camera as a consumer holds it: the device with its remote
// description, and once opened its stream with the new-buffer event and the
// announced buffers. Closing (or destruction) stops, flushes, revokes and
// closes in the order real consumers use.
class ConsumerCamera {
public:
    ConsumerCamera(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, std::string deviceID);
    ~ConsumerCamera();
    ConsumerCamera(const ConsumerCamera &) = delete;
    ConsumerCamera &operator=(const ConsumerCamera &) = delete;

    const std::string &id() const { return id_; }
    bool isOpen() const { return hDevice_ != nullptr; }
    DEV_HANDLE device() const { return hDevice_; }
    DS_HANDLE stream() const { return hStream_; }
    const std::vector<BUFFER_HANDLE> &buffers() const { return buffers_; }
    PortDocument &features() { return *features_; }

    // The pixel format, then the width and height the camera takes nearest to
    // those asked (not above them unless below the minimum), and offsets
    // inside the room left, written through the description; false when a
    // write is refused or does not read back.
    bool Configure(uint32_t width, uint32_t height, const std::string &pixelFormat);
    // What the camera's current configuration delivers.
    ExpectedImage Expected();

    // The stream opened with the new-buffer event registered and `count`
    // buffers allocated, announced and queued.
    bool OpenStream(size_t count = kConsumerBufferCount);
    // The stream's acquisition, then the camera's.
    bool Start();
    // The camera's acquisition, then the stream's.
    bool Stop();
    // Stop, flush, revoke, unregister and close the stream.
    void CloseStream();
    // The stream closed, then the device.
    void Close();
    // Opens the device again, closing it first.
    bool Reopen(IF_HANDLE hIface);
    // The device was closed past this object: its handles are dropped.
    void Forget();

    Delivery Receive(uint64_t timeout = kFrameWait);
    // Queues a delivered buffer again; false when the stream refuses it.
    bool Requeue(BUFFER_HANDLE buffer);

    // Checks a delivery: a buffer of the stream that the consumer queued and
    // has not been given since, complete, of the expected geometry and pixel
    // format, holding the frame the camera sent for its frame ID, which rises
    // from delivery to delivery. Returns the frame ID (0 when it fails).
    uint64_t ExpectFrame(const Delivery &delivery, const ExpectedImage &expected);
    // `count` frames received, checked and requeued.
    void ExpectFrames(size_t count, const ExpectedImage &expected);

    uint64_t StreamInfo(STREAM_INFO_CMD command);
    uint64_t BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command);

private:
    bool Open(IF_HANDLE hIface);

    const consumer::ProducerFunctions &gentl_;
    const std::string id_;
    DEV_HANDLE hDevice_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
    std::unique_ptr<PortDocument> features_;
    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hNewBuffer_ = nullptr;
    bool acquiring_ = false;
    std::vector<BUFFER_HANDLE> buffers_;
    std::set<BUFFER_HANDLE> queued_;
    uint64_t lastFrameID_ = 0;
};

// The system and interface of the process's board open, its cameras listed.
class EndToEndTest : public OpenSystemTest {
protected:
    EndToEndTest() : OpenSystemTest(SimulatedBoardProducer(EndToEndBoard())) {}

    void SetUp() override;
    // The cameras are closed before the library.
    void TearDown() override;

    // Every camera of the board opened into cameras_; fails the test when one
    // cannot be.
    void OpenCameras();

    IF_HANDLE hIface_ = nullptr;
    std::vector<std::string> deviceIDs_;
    std::vector<std::unique_ptr<ConsumerCamera>> cameras_;
};

} // namespace consumer_test
