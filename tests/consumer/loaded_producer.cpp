#include "tests/consumer/loaded_producer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace consumer_test {

namespace {

// The library once loaded; never unloaded, since the last-error records of
// the tests' threads belong to it.
const consumer::ProducerLibrary *loadedLibrary = nullptr;

} // namespace

bool operator==(const SimulatedBoardChoice &left, const SimulatedBoardChoice &right)
{
    return left.profile == right.profile && left.cameras == right.cameras && left.frameRate == right.frameRate;
}

const consumer::ProducerFunctions &SimulatedBoardProducer(const SimulatedBoardChoice &board)
{
    // The library reads the board from the environment once, when first
    // initialised: a process serves one board.
    static const SimulatedBoardChoice loaded = board;
    if (!(board == loaded)) {
        std::fprintf(stderr, "the simulated board was loaded as %s with %u cameras, not %s with %u\n",
                     loaded.profile.c_str(), loaded.cameras, board.profile.c_str(), board.cameras);
        std::abort();
    }
    setenv("VELTRA_SIM_BOARD", board.profile.c_str(), 1);
    setenv("VELTRA_SIM_CAMERAS", std::to_string(board.cameras).c_str(), 1);
    if (board.frameRate.empty())
        unsetenv("VELTRA_SIM_FRAME_RATE");
    else
        setenv("VELTRA_SIM_FRAME_RATE", board.frameRate.c_str(), 1);
    static const auto *library = loadedLibrary = new consumer::ProducerLibrary(SIM_PRODUCER_LIBRARY_PATH);
    return library->functions();
}

const consumer::ProducerFunctions &SimulatedBoardProducer(unsigned cameras)
{
    SimulatedBoardChoice board;
    board.cameras = cameras;
    return SimulatedBoardProducer(board);
}

const consumer::ProducerFunctions &TwoCameraProducer()
{
    return SimulatedBoardProducer(SimulatedBoardChoice{"imx8mp-isi", 2, "1000"});
}

bool SetSimulatedTriggerLine(unsigned camera, bool high)
{
    using SetTriggerLine = int32_t (*)(uint32_t, int32_t);
    // The library stays loaded: this reference to it is never given back.
    static void *const handle = ::dlopen(SIM_PRODUCER_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    static const auto setTriggerLine =
        handle != nullptr ? reinterpret_cast<SetTriggerLine>(::dlsym(handle, "VeltraSimSetTriggerLine")) : nullptr;
    if (setTriggerLine == nullptr) {
        ADD_FAILURE() << "the simulated-board library is not loaded or lacks VeltraSimSetTriggerLine";
        return false;
    }
    return setTriggerLine(camera, high ? 1 : 0) == 0;
}

bool operator==(const LastErrorRecord &left, const LastErrorRecord &right)
{
    return left.code == right.code && left.text == right.text;
}

std::ostream &operator<<(std::ostream &out, const LastErrorRecord &record)
{
    return out << record.code << " \"" << record.text << "\"";
}

LastErrorRecord LastError()
{
    LastErrorRecord record{12345, ""};
    char text[256] = {};
    size_t size = sizeof text;
    if (loadedLibrary == nullptr)
        return {GC_ERR_NOT_INITIALIZED, "no library loaded"};
    const GC_ERROR status = loadedLibrary->functions().GCGetLastError(&record.code, text, &size);
    if (status != GC_ERR_SUCCESS)
        return {status, "GCGetLastError failed"};
    record.text = text;
    return record;
}

LastErrorRecord RecordOf(GC_ERROR code)
{
    static const std::pair<GC_ERROR, const char *> kTexts[] = {
        {GC_ERR_SUCCESS, "No Error"},
        {GC_ERR_ERROR, "Unspecified runtime error"},
        {GC_ERR_NOT_INITIALIZED, "Module not initialized"},
        {GC_ERR_NOT_IMPLEMENTED, "Requested operation is not implemented"},
        {GC_ERR_RESOURCE_IN_USE, "Requested resource is already in use"},
        {GC_ERR_ACCESS_DENIED, "Requested operation is not allowed"},
        {GC_ERR_INVALID_HANDLE, "Given handle does not support the operation"},
        {GC_ERR_INVALID_ID, "ID could not be connected to a resource"},
        {GC_ERR_NO_DATA, "The function has no data to work on"},
        {GC_ERR_INVALID_PARAMETER, "One of the parameter given was not valid or out of range"},
        {GC_ERR_TIMEOUT, "An operation's timeout time expired before it could be completed"},
        {GC_ERR_NOT_AVAILABLE, "Resource or information is not available at a given time in a current state"},
        {GC_ERR_INVALID_ADDRESS, "A given address is out of range or invalid for internal reasons"},
    };
    for (const auto &[known, text] : kTexts) {
        if (known == code)
            return {code, text};
    }
    return {code, "Unknown error"};
}

void OpenSystemTest::SetUp()
{
    ASSERT_EQ(gentl_.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.TLOpen(&hTL_), GC_ERR_SUCCESS);
}

void OpenSystemTest::TearDown()
{
    EXPECT_EQ(gentl_.GCCloseLib(), GC_ERR_SUCCESS);
}

IF_HANDLE OpenSystemTest::OpenInterface()
{
    IF_HANDLE hIface = nullptr;
    EXPECT_EQ(gentl_.TLOpenInterface(hTL_, kInterfaceID, &hIface), GC_ERR_SUCCESS);
    return hIface;
}

IF_HANDLE OpenSystemTest::OpenInterfaceWithDevices()
{
    IF_HANDLE hIface = OpenInterface();
    EXPECT_EQ(gentl_.IFUpdateDeviceList(hIface, nullptr, 1000), GC_ERR_SUCCESS);
    return hIface;
}

DEV_HANDLE OpenSystemTest::OpenDevice(IF_HANDLE hIface, const char *deviceID)
{
    DEV_HANDLE hDevice = nullptr;
    EXPECT_EQ(gentl_.IFOpenDevice(hIface, deviceID, DEVICE_ACCESS_CONTROL, &hDevice), GC_ERR_SUCCESS);
    return hDevice;
}

DS_HANDLE OpenSystemTest::OpenStream(DEV_HANDLE hDevice)
{
    DS_HANDLE hStream = nullptr;
    EXPECT_EQ(gentl_.DevOpenDataStream(hDevice, "Stream0", &hStream), GC_ERR_SUCCESS);
    return hStream;
}

uint64_t OpenSystemTest::StreamInfoNumber(DS_HANDLE hStream, STREAM_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    const GC_ERROR status = gentl_.DSGetInfo(hStream, command, &type, &value, &size);
    return status == GC_ERR_SUCCESS ? value : ~0ull;
}

uint64_t OpenSystemTest::BufferInfoNumber(DS_HANDLE hStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    const GC_ERROR status = gentl_.DSGetBufferInfo(hStream, hBuffer, command, &type, &value, &size);
    return status == GC_ERR_SUCCESS ? value : ~0ull;
}

GC_ERROR OpenSystemTest::ReadUInt32(PORT_HANDLE hPort, uint64_t address, uint32_t &value)
{
    size_t size = sizeof value;
    return gentl_.GCReadPort(hPort, address, &value, &size);
}

GC_ERROR OpenSystemTest::WriteUInt32(PORT_HANDLE hPort, uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    return gentl_.GCWritePort(hPort, address, &value, &size);
}

std::string OpenSystemTest::ReadText(PORT_HANDLE hPort, uint64_t address, size_t length)
{
    std::string text(length, '\0');
    size_t size = length;
    if (gentl_.GCReadPort(hPort, address, text.data(), &size) != GC_ERR_SUCCESS)
        return "<read failed>";
    return text.substr(0, text.find('\0'));
}

} // namespace consumer_test
