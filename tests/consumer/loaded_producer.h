#pragma once

// The simulated-board library, loaded once per test process through dlopen,
// and what the tests ask of it.

#include <string>

#include <gtest/gtest.h>

#include "gentl/gentl_api.h"
#include "tools/producer_loader/producer_library.h"

namespace consumer_test {

constexpr const char *kInterfaceID = "Veltra XELO GenTL Interface Module";
// The cameras of the default board, in list order.
constexpr const char *kFirstDeviceID = "Veltra kwM3800-25xne (SIM0000001)";
constexpr const char *kSecondDeviceID = "Veltra kwM3800-25xne (SIM0000002)";

// The simulated board the simulated-board library makes when it is loaded.
struct SimulatedBoardChoice {
    std::string profile = "imx8mp-isi";
    unsigned cameras = 1;
    std::string frameRate; // frames a second; empty: the board's default
};
bool operator==(const SimulatedBoardChoice &left, const SimulatedBoardChoice &right);

// The functions of the simulated-board library on the chosen board; it stays
// loaded until the process ends, and one process serves one board.
const consumer::ProducerFunctions &SimulatedBoardProducer(const SimulatedBoardChoice &board);
// The same on the default board with the given number of cameras.
const consumer::ProducerFunctions &SimulatedBoardProducer(unsigned cameras = 1);
// The default board with both its cameras, sending frames fast, which the
// tests of the C interface share.
const consumer::ProducerFunctions &TwoCameraProducer();

// Drives trigger line 0 of the loaded simulated board's camera `camera`
// (0 for the first) high or low; false when the board has no such camera.
bool SetSimulatedTriggerLine(unsigned camera, bool high);

struct LastErrorRecord {
    GC_ERROR code = 0;
    std::string text;
};
bool operator==(const LastErrorRecord &left, const LastErrorRecord &right);
std::ostream &operator<<(std::ostream &out, const LastErrorRecord &record);

// The calling thread's last error in the loaded library.
LastErrorRecord LastError();
// The record an export leaves when it refuses with `code`.
LastErrorRecord RecordOf(GC_ERROR code);

// A text reply of an information query: `query(buffer, size)` is asked for
// the size first, then for the value. Empty text when a step fails.
template <typename Query>
std::string QueryText(Query &&query)
{
    size_t size = 0;
    if (query(nullptr, &size) != GC_ERR_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    if (query(text.data(), &size) != GC_ERR_SUCCESS)
        return {};
    text.resize(text.find('\0'));
    return text;
}

// The library (the two-camera board unless told otherwise) initialised and
// the system open for each test; GCCloseLib afterwards closes whatever a test
// left open.
class OpenSystemTest : public testing::Test {
protected:
    OpenSystemTest() : OpenSystemTest(TwoCameraProducer()) {}
    explicit OpenSystemTest(const consumer::ProducerFunctions &producer) : gentl_(producer) {}

    void SetUp() override;
    void TearDown() override;

    // The interface, opened; fails the test when it cannot be.
    IF_HANDLE OpenInterface();
    // The interface opened with its device list updated.
    IF_HANDLE OpenInterfaceWithDevices();
    // A device of the interface opened with control access.
    DEV_HANDLE OpenDevice(IF_HANDLE hIface, const char *deviceID);
    DS_HANDLE OpenStream(DEV_HANDLE hDevice);

    // A number of a stream's or a buffer's information; ~0 when the query fails.
    uint64_t StreamInfoNumber(DS_HANDLE hStream, STREAM_INFO_CMD command);
    uint64_t BufferInfoNumber(DS_HANDLE hStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD command);

    // A 4-byte register of a port.
    GC_ERROR ReadUInt32(PORT_HANDLE hPort, uint64_t address, uint32_t &value);
    GC_ERROR WriteUInt32(PORT_HANDLE hPort, uint64_t address, uint32_t value);
    std::string ReadText(PORT_HANDLE hPort, uint64_t address, size_t length);

    const consumer::ProducerFunctions &gentl_;
    TL_HANDLE hTL_ = nullptr;
};

} // namespace consumer_test
