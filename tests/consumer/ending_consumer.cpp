// A consumer that ends its process while the first camera acquires, in one of
// the ways consumers end, and exits with status 0 unless something failed
// before it ended:
//
//     ending_consumer <producer.cti> return-from-main|exit-from-thread|unload-without-close|close-then-unload
//
// return-from-main      main returns while a thread still grabs;
// exit-from-thread      another thread calls exit(0) while main grabs;
// unload-without-close  main unloads the library without GCCloseLib, then returns;
// close-then-unload     GCCloseLib while a thread waits in EventGetData, then
//                       the thread ends and main unloads the library.
//
// Each ending comes once a first frame has been delivered. Nothing is closed
// unless the ending says so, as a consumer that ends in a hurry leaves it.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/camera_registers.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer::ProducerFunctions;
using consumer::ProducerLibrary;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr size_t kBufferCount = 3;
constexpr uint64_t kListTimeoutMs = 1000;
constexpr uint64_t kGrabTimeoutMs = 200;
// How long the first frame may take, on a busy machine or under emulation.
constexpr auto kFirstFrameBound = std::chrono::seconds(60);

void Require(const char *call, GC_ERROR status)
{
    if (status != GC_ERR_SUCCESS)
        throw std::runtime_error(std::string(call) + " failed with " + std::to_string(status));
}

void WriteRegister(const ProducerFunctions &gentl, PORT_HANDLE port, uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    Require("GCWritePort", gentl.GCWritePort(port, address, &value, &size));
}

// The first ID a *GetID function lists.
template <typename Query>
std::string FirstID(const char *call, Query &&query)
{
    char id[256] = {};
    size_t size = sizeof id;
    Require(call, query(id, &size));
    return id;
}

struct Acquisition {
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE newBuffer = nullptr;
};

// The first camera of the first interface at 320x240, acquiring into three
// buffers of the library's memory.
Acquisition StartAcquiring(const ProducerFunctions &gentl)
{
    Require("GCInitLib", gentl.GCInitLib());
    TL_HANDLE system = nullptr;
    Require("TLOpen", gentl.TLOpen(&system));
    Require("TLUpdateInterfaceList", gentl.TLUpdateInterfaceList(system, nullptr, kListTimeoutMs));
    const std::string interfaceID = FirstID(
        "TLGetInterfaceID", [&](char *id, size_t *size) { return gentl.TLGetInterfaceID(system, 0, id, size); });
    IF_HANDLE iface = nullptr;
    Require("TLOpenInterface", gentl.TLOpenInterface(system, interfaceID.c_str(), &iface));
    Require("IFUpdateDeviceList", gentl.IFUpdateDeviceList(iface, nullptr, kListTimeoutMs));
    const std::string deviceID =
        FirstID("IFGetDeviceID", [&](char *id, size_t *size) { return gentl.IFGetDeviceID(iface, 0, id, size); });
    DEV_HANDLE device = nullptr;
    Require("IFOpenDevice", gentl.IFOpenDevice(iface, deviceID.c_str(), DEVICE_ACCESS_CONTROL, &device));
    PORT_HANDLE camera = nullptr;
    Require("DevGetPort", gentl.DevGetPort(device, &camera));
    WriteRegister(gentl, camera, camera_register::kWidth, kWidth);
    WriteRegister(gentl, camera, camera_register::kHeight, kHeight);

    Acquisition acquisition;
    const std::string streamID = FirstID(
        "DevGetDataStreamID", [&](char *id, size_t *size) { return gentl.DevGetDataStreamID(device, 0, id, size); });
    Require("DevOpenDataStream", gentl.DevOpenDataStream(device, streamID.c_str(), &acquisition.stream));
    Require("GCRegisterEvent", gentl.GCRegisterEvent(acquisition.stream, EVENT_NEW_BUFFER, &acquisition.newBuffer));
    const size_t payloadSize = size_t{kWidth} * kHeight * 2;
    for (size_t index = 0; index < kBufferCount; ++index) {
        BUFFER_HANDLE buffer = nullptr;
        Require("DSAllocAndAnnounceBuffer",
                gentl.DSAllocAndAnnounceBuffer(acquisition.stream, payloadSize, nullptr, &buffer));
        Require("DSQueueBuffer", gentl.DSQueueBuffer(acquisition.stream, buffer));
    }
    Require("DSStartAcquisition",
            gentl.DSStartAcquisition(acquisition.stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE));
    WriteRegister(gentl, camera, camera_register::kAcquisitionStart, 1);
    return acquisition;
}

// Set once the first frame has been delivered.
class FirstFrame {
public:
    void arrived()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
    }

    void await()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kFirstFrameBound, [this] { return arrived_; }))
            throw std::runtime_error("no frame was delivered");
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
};

// Takes each delivered buffer and queues it again, until EventGetData fails
// with anything but a timeout (the library was closed).
void Grab(const ProducerFunctions &gentl, const Acquisition &acquisition, uint64_t timeoutMs, FirstFrame &first)
{
    for (;;) {
        EVENT_NEW_BUFFER_DATA delivered{};
        size_t size = sizeof delivered;
        const GC_ERROR status = gentl.EventGetData(acquisition.newBuffer, &delivered, &size, timeoutMs);
        if (status == GC_ERR_TIMEOUT)
            continue;
        if (status != GC_ERR_SUCCESS)
            return;
        first.arrived();
        gentl.DSQueueBuffer(acquisition.stream, delivered.BufferHandle);
    }
}

// Kept for the whole process, as a consumer keeps the producers it loaded:
// only the endings that unload it do.
ProducerLibrary *library = nullptr;
FirstFrame firstFrame;

int ReturnFromMain(const ProducerFunctions &gentl, const Acquisition &acquisition)
{
    std::thread([&gentl, acquisition] { Grab(gentl, acquisition, kGrabTimeoutMs, firstFrame); }).detach();
    firstFrame.await();
    return 0;
}

int ExitFromThread(const ProducerFunctions &gentl, const Acquisition &acquisition)
{
    std::thread([] {
        firstFrame.await();
        std::exit(0);
    }).detach();
    Grab(gentl, acquisition, GENTL_INFINITE, firstFrame);
    // The exit's teardown ended the wait; the exiting thread ends the
    // process, which must not exit twice.
    for (;;)
        ::pause();
}

int UnloadWithoutClose(const ProducerFunctions &gentl, const Acquisition &acquisition)
{
    EVENT_NEW_BUFFER_DATA delivered{};
    size_t size = sizeof delivered;
    Require("EventGetData", gentl.EventGetData(acquisition.newBuffer, &delivered, &size, GENTL_INFINITE));
    Require("DSQueueBuffer", gentl.DSQueueBuffer(acquisition.stream, delivered.BufferHandle));
    library->unload();
    return 0;
}

int CloseThenUnload(const ProducerFunctions &gentl, const Acquisition &acquisition)
{
    std::thread grabber([&gentl, acquisition] { Grab(gentl, acquisition, GENTL_INFINITE, firstFrame); });
    firstFrame.await();
    Require("GCCloseLib", gentl.GCCloseLib());
    grabber.join();
    library->unload();
    return 0;
}

int End(const std::string &ending)
{
    const ProducerFunctions &gentl = library->functions();
    if (ending == "return-from-main")
        return ReturnFromMain(gentl, StartAcquiring(gentl));
    if (ending == "exit-from-thread")
        return ExitFromThread(gentl, StartAcquiring(gentl));
    if (ending == "unload-without-close")
        return UnloadWithoutClose(gentl, StartAcquiring(gentl));
    if (ending == "close-then-unload")
        return CloseThenUnload(gentl, StartAcquiring(gentl));
    std::fprintf(stderr, "ending_consumer: unknown ending %s\n", ending.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <producer.cti> <ending>\n", argv[0]);
        return 2;
    }
    try {
        library = new ProducerLibrary(argv[1]);
        return End(argv[2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ending_consumer: %s\n", error.what());
        return 1;
    }
}
