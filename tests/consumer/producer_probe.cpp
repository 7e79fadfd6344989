// Loads the producer in a fresh process and reports what it observes, one
// "key: value" line per fact on standard output; the call trace goes to
// standard error. Used by consumer_tests.
//
//     producer_probe <producer.cti> lifecycle|other-thread-init|trace|unload-with-thread-record

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/producer_loader/producer_library.h"

namespace {

using consumer::ProducerFunctions;
using consumer::ProducerLibrary;

void Report(const std::string &key, const std::string &value)
{
    std::printf("%s: %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

void Report(const std::string &key, GC_ERROR status)
{
    Report(key, std::to_string(status));
}

void ReportLastError(const ProducerFunctions &gentl, const std::string &key)
{
    GC_ERROR code = 12345;
    char text[256] = "untouched";
    size_t size = sizeof text;
    const GC_ERROR status = gentl.GCGetLastError(&code, text, &size);
    Report(key, std::to_string(status) + " " + std::to_string(code) + " " + text);
}

// Every function but the four library ones, called with null arguments
// while no system is open.
struct Call {
    const char *name;
    std::function<GC_ERROR(const ProducerFunctions &)> call;
};

const Call kCallsWithoutSystem[] = {
    {"GCGetInfo", [](const ProducerFunctions &f) { return f.GCGetInfo(0, nullptr, nullptr, nullptr); }},
    {"GCReadPort", [](const ProducerFunctions &f) { return f.GCReadPort(nullptr, 0, nullptr, nullptr); }},
    {"GCWritePort", [](const ProducerFunctions &f) { return f.GCWritePort(nullptr, 0, nullptr, nullptr); }},
    {"GCGetPortURL", [](const ProducerFunctions &f) { return f.GCGetPortURL(nullptr, nullptr, nullptr); }},
    {"GCGetPortInfo",
     [](const ProducerFunctions &f) { return f.GCGetPortInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"GCRegisterEvent", [](const ProducerFunctions &f) { return f.GCRegisterEvent(nullptr, 0, nullptr); }},
    {"GCUnregisterEvent", [](const ProducerFunctions &f) { return f.GCUnregisterEvent(nullptr, 0); }},
    {"EventGetData", [](const ProducerFunctions &f) { return f.EventGetData(nullptr, nullptr, nullptr, 0); }},
    {"EventGetDataInfo",
     [](const ProducerFunctions &f) { return f.EventGetDataInfo(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr); }},
    {"EventGetInfo", [](const ProducerFunctions &f) { return f.EventGetInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"EventFlush", [](const ProducerFunctions &f) { return f.EventFlush(nullptr); }},
    {"EventKill", [](const ProducerFunctions &f) { return f.EventKill(nullptr); }},
    {"TLOpen", [](const ProducerFunctions &f) { return f.TLOpen(nullptr); }},
    {"TLClose", [](const ProducerFunctions &f) { return f.TLClose(nullptr); }},
    {"TLGetInfo", [](const ProducerFunctions &f) { return f.TLGetInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"TLGetNumInterfaces", [](const ProducerFunctions &f) { return f.TLGetNumInterfaces(nullptr, nullptr); }},
    {"TLGetInterfaceID", [](const ProducerFunctions &f) { return f.TLGetInterfaceID(nullptr, 0, nullptr, nullptr); }},
    {"TLGetInterfaceInfo",
     [](const ProducerFunctions &f) { return f.TLGetInterfaceInfo(nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
    {"TLOpenInterface", [](const ProducerFunctions &f) { return f.TLOpenInterface(nullptr, nullptr, nullptr); }},
    {"TLUpdateInterfaceList", [](const ProducerFunctions &f) { return f.TLUpdateInterfaceList(nullptr, nullptr, 0); }},
    {"IFClose", [](const ProducerFunctions &f) { return f.IFClose(nullptr); }},
    {"IFGetInfo", [](const ProducerFunctions &f) { return f.IFGetInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"IFGetNumDevices", [](const ProducerFunctions &f) { return f.IFGetNumDevices(nullptr, nullptr); }},
    {"IFGetDeviceID", [](const ProducerFunctions &f) { return f.IFGetDeviceID(nullptr, 0, nullptr, nullptr); }},
    {"IFUpdateDeviceList", [](const ProducerFunctions &f) { return f.IFUpdateDeviceList(nullptr, nullptr, 0); }},
    {"IFGetDeviceInfo",
     [](const ProducerFunctions &f) { return f.IFGetDeviceInfo(nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
    {"IFOpenDevice", [](const ProducerFunctions &f) { return f.IFOpenDevice(nullptr, nullptr, 0, nullptr); }},
    {"IFGetParentTL", [](const ProducerFunctions &f) { return f.IFGetParentTL(nullptr, nullptr); }},
    {"DevGetPort", [](const ProducerFunctions &f) { return f.DevGetPort(nullptr, nullptr); }},
    {"DevGetNumDataStreams", [](const ProducerFunctions &f) { return f.DevGetNumDataStreams(nullptr, nullptr); }},
    {"DevGetDataStreamID",
     [](const ProducerFunctions &f) { return f.DevGetDataStreamID(nullptr, 0, nullptr, nullptr); }},
    {"DevOpenDataStream", [](const ProducerFunctions &f) { return f.DevOpenDataStream(nullptr, nullptr, nullptr); }},
    {"DevGetInfo", [](const ProducerFunctions &f) { return f.DevGetInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"DevClose", [](const ProducerFunctions &f) { return f.DevClose(nullptr); }},
    {"DevGetParentIF", [](const ProducerFunctions &f) { return f.DevGetParentIF(nullptr, nullptr); }},
    {"DSAnnounceBuffer",
     [](const ProducerFunctions &f) { return f.DSAnnounceBuffer(nullptr, nullptr, 0, nullptr, nullptr); }},
    {"DSAllocAndAnnounceBuffer",
     [](const ProducerFunctions &f) { return f.DSAllocAndAnnounceBuffer(nullptr, 0, nullptr, nullptr); }},
    {"DSFlushQueue", [](const ProducerFunctions &f) { return f.DSFlushQueue(nullptr, 0); }},
    {"DSStartAcquisition", [](const ProducerFunctions &f) { return f.DSStartAcquisition(nullptr, 0, 0); }},
    {"DSStopAcquisition", [](const ProducerFunctions &f) { return f.DSStopAcquisition(nullptr, 0); }},
    {"DSGetInfo", [](const ProducerFunctions &f) { return f.DSGetInfo(nullptr, 0, nullptr, nullptr, nullptr); }},
    {"DSGetBufferID", [](const ProducerFunctions &f) { return f.DSGetBufferID(nullptr, 0, nullptr); }},
    {"DSClose", [](const ProducerFunctions &f) { return f.DSClose(nullptr); }},
    {"DSRevokeBuffer", [](const ProducerFunctions &f) { return f.DSRevokeBuffer(nullptr, nullptr, nullptr, nullptr); }},
    {"DSQueueBuffer", [](const ProducerFunctions &f) { return f.DSQueueBuffer(nullptr, nullptr); }},
    {"DSGetBufferInfo",
     [](const ProducerFunctions &f) { return f.DSGetBufferInfo(nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
    {"GCGetNumPortURLs", [](const ProducerFunctions &f) { return f.GCGetNumPortURLs(nullptr, nullptr); }},
    {"GCGetPortURLInfo",
     [](const ProducerFunctions &f) { return f.GCGetPortURLInfo(nullptr, 0, 0, nullptr, nullptr, nullptr); }},
    {"GCReadPortStacked", [](const ProducerFunctions &f) { return f.GCReadPortStacked(nullptr, nullptr, nullptr); }},
    {"GCWritePortStacked", [](const ProducerFunctions &f) { return f.GCWritePortStacked(nullptr, nullptr, nullptr); }},
    {"DSGetBufferChunkData",
     [](const ProducerFunctions &f) { return f.DSGetBufferChunkData(nullptr, nullptr, nullptr, nullptr); }},
    {"DSGetParentDev", [](const ProducerFunctions &f) { return f.DSGetParentDev(nullptr, nullptr); }},
    {"DSGetNumBufferParts",
     [](const ProducerFunctions &f) { return f.DSGetNumBufferParts(nullptr, nullptr, nullptr); }},
    {"DSGetBufferPartInfo",
     [](const ProducerFunctions &f) {
         return f.DSGetBufferPartInfo(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
     }},
};

// Library life cycle as seen by the loading thread.
void Lifecycle(const ProducerFunctions &gentl)
{
    GC_ERROR code = 12345;
    size_t size = 0;
    Report("before-init GCGetLastError", gentl.GCGetLastError(&code, nullptr, &size));
    Report("before-init code untouched", code == 12345 ? "yes" : "no");
    Report("before-init TLOpen", gentl.TLOpen(nullptr));

    Report("GCInitLib", gentl.GCInitLib());
    ReportLastError(gentl, "after-init last error");
    Report("GCInitLib again", gentl.GCInitLib());
    ReportLastError(gentl, "after-second-init last error");

    Report("without-system count", std::to_string(std::size(kCallsWithoutSystem)));
    for (const Call &call : kCallsWithoutSystem)
        Report(std::string("without-system ") + call.name, call.call(gentl));
    ReportLastError(gentl, "after-without-system last error");

    Report("GCGetLastError null code", gentl.GCGetLastError(nullptr, nullptr, &size));
    Report("GCGetLastError null size", gentl.GCGetLastError(&code, nullptr, nullptr));
    char text[10];
    size = sizeof text;
    const GC_ERROR shortStatus = gentl.GCGetLastError(&code, text, &size);
    Report("GCGetLastError short buffer", std::to_string(shortStatus) + " " + std::to_string(size) + " " + text);
    ReportLastError(gentl, "after-refusals last error");

    Report("GCCloseLib", gentl.GCCloseLib());
    Report("after-close GCGetLastError", gentl.GCGetLastError(&code, nullptr, &size));
    Report("after-close TLOpen", gentl.TLOpen(nullptr));
    Report("GCCloseLib again", gentl.GCCloseLib());
    Report("GCInitLib after close", gentl.GCInitLib());
    ReportLastError(gentl, "after-reinit last error");
    Report("final GCCloseLib", gentl.GCCloseLib());
}

// Another thread initialises the library: the loading thread keeps the
// load-time record.
void OtherThreadInit(const ProducerFunctions &gentl)
{
    GC_ERROR initStatus = 0;
    std::thread initialiser([&] {
        initStatus = gentl.GCInitLib();
        ReportLastError(gentl, "initialising thread last error");
    });
    initialiser.join();
    Report("GCInitLib", initStatus);
    ReportLastError(gentl, "loading thread last error");
    std::thread bystander([&] { ReportLastError(gentl, "new thread last error"); });
    bystander.join();
    Report("GCCloseLib", gentl.GCCloseLib());
}

// A fixed sequence of calls for the trace tests: refusals with fake
// handles (nothing dereferences them), then a system opened, queried and
// closed.
void TraceSequence(const ProducerFunctions &gentl)
{
    gentl.GCGetLastError(nullptr, nullptr, nullptr);
    gentl.GCInitLib();
    gentl.TLGetInterfaceInfo(reinterpret_cast<void *>(0x10), nullptr, 3, nullptr, nullptr, nullptr);
    gentl.GCReadPort(reinterpret_cast<void *>(0x20), 0x1234, nullptr, nullptr);
    gentl.DSFlushQueue(reinterpret_cast<void *>(0x30), ACQ_QUEUE_ALL_TO_INPUT);
    gentl.DSFlushQueue(reinterpret_cast<void *>(0x30), 7);
    gentl.TLGetNumInterfaces(reinterpret_cast<void *>(0x10), nullptr);

    TL_HANDLE hTL = nullptr;
    gentl.TLOpen(&hTL);
    uint32_t count = 0;
    gentl.TLUpdateInterfaceList(hTL, nullptr, 100);
    gentl.TLGetNumInterfaces(hTL, &count);
    INFO_DATATYPE type = 0;
    char vendor[16];
    size_t size = sizeof vendor;
    gentl.GCGetInfo(TL_INFO_VENDOR, &type, vendor, &size);
    IF_HANDLE hIface = nullptr;
    gentl.TLOpenInterface(hTL, "Veltra XELO GenTL Interface Module", &hIface);
    gentl.IFOpenDevice(hIface, "none", 5, nullptr);
    uint32_t value = 0;
    size = sizeof value;
    gentl.GCReadPort(hTL, 0x2, &value, &size);
    gentl.IFClose(hIface);
    gentl.TLClose(hTL);
    gentl.GCCloseLib();
}

// A thread that holds a last-error record outlives the library: it keeps
// running while the consumer unloads the library, and ends afterwards.
void UnloadWithThreadRecord(ProducerLibrary &library)
{
    const ProducerFunctions gentl = library.functions();
    std::mutex mutex;
    std::condition_variable changed;
    bool failed = false;
    bool unloaded = false;

    Report("GCInitLib", gentl.GCInitLib());
    std::thread worker([&] {
        Report("worker TLOpen", gentl.TLOpen(nullptr));
        ReportLastError(gentl, "worker last error");
        std::unique_lock<std::mutex> lock(mutex);
        failed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return unloaded; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failed; });
    }
    Report("GCCloseLib", gentl.GCCloseLib());
    library.unload();
    {
        std::lock_guard<std::mutex> lock(mutex);
        unloaded = true;
        changed.notify_all();
    }
    worker.join();
    Report("worker ended", "yes");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <producer.cti> <scenario>\n", argv[0]);
        return 2;
    }
    try {
        ProducerLibrary library(argv[1]);
        Report("resolved", std::to_string(library.functionNames().size()));
        const std::string scenario = argv[2];
        if (scenario == "lifecycle")
            Lifecycle(library.functions());
        else if (scenario == "other-thread-init")
            OtherThreadInit(library.functions());
        else if (scenario == "trace")
            TraceSequence(library.functions());
        else if (scenario == "unload-with-thread-record")
            UnloadWithThreadRecord(library);
        else
            return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "producer_probe: %s\n", error.what());
        return 1;
    }
    return 0;
}
