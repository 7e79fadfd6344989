// A consumer that ends its process while a consumer thread calls into the
// library, in one of the ways consumers end, and exits with status 0 unless
// something failed before it ended:
//
//     ending_consumer <producer.cti> <ending> [<activity>]
//
// The endings:
// return-from-main      main returns while the activity goes on;
// exit-from-thread      a third thread calls exit(0) while the activity goes
//                       on and main waits;
// unload-without-close  main unloads the library without GCCloseLib, then
//                       returns (grabbing only);
// close-then-unload     GCCloseLib while a thread waits in EventGetData, then
//                       the thread ends and main unloads the library
//                       (grabbing only).
//
// The activities (grabbing when none is given):
// grabbing     the first camera acquires at 320x240 into three buffers, which
//              a thread takes and queues again;
// info         a thread asks GCGetInfo for the library's information and
//              GCGetLastError for its last error, without a camera;
// remote-port  a thread reads and writes the first camera's registers;
// stop-start   a thread stops and starts the acquiring first camera and its
//              stream, flushing the stream's queues in between;
// close-lib    the first camera acquires while a thread waits to call
//              GCCloseLib the moment the process ends;
// two-cameras  both cameras acquire, each grabbed by a thread of its own.
//
// Each ending comes once the activity's threads have done a first round of
// their calls. Nothing is closed unless the ending says so, as a consumer
// that ends in a hurry leaves it.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tools/camera_registers.h"
#include "tools/example_consumer/camera_session.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer::CameraStream;
using consumer::GenTLFailure;
using consumer::OpenCamera;
using consumer::ProducerLibrary;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr size_t kBufferCount = 3;
// How long a first round may take, on a busy machine or under emulation.
constexpr auto kFirstRoundBound = std::chrono::seconds(60);
// How long the last exit handler lets other threads go on writing.
constexpr auto kReportTime = std::chrono::milliseconds(200);
// How long it waits for a report under way to end the process.
constexpr auto kReportBound = std::chrono::seconds(60);

// Kept for the whole process; only the endings that unload the library do.
ProducerLibrary *library = nullptr;
OpenCamera *camera = nullptr;
CameraStream *stream = nullptr;
OpenCamera *secondCamera = nullptr;
CameraStream *secondStream = nullptr;

// Counts the arrivals of threads at a point.
class Arrivals {
public:
    void arrive()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }

    // False when fewer than `expected` came within the bound.
    bool await(size_t expected)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFirstRoundBound, [&] { return count_ >= expected; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
};

// Each thread of the activity arrives once, after its first round.
Arrivals firstRounds;
// The close-lib activity's thread calls GCCloseLib once main arrives.
Arrivals closeRequests;

const consumer::ProducerFunctions &GenTL()
{
    return library->functions();
}

void InitLib()
{
    if (GenTL().GCInitLib() != GC_ERR_SUCCESS)
        throw std::runtime_error("GCInitLib failed");
}

// A camera at 320x240.
OpenCamera *SizedCamera(OpenCamera *opened)
{
    opened->writeRegister(camera_register::kWidth, kWidth);
    opened->writeRegister(camera_register::kHeight, kHeight);
    return opened;
}

// The camera's stream acquiring into three buffers of the library's memory.
CameraStream *AcquiringStream(const OpenCamera &acquiring)
{
    auto *started = new CameraStream(acquiring, kBufferCount);
    started->start();
    return started;
}

void OpenFirstCamera()
{
    InitLib();
    camera = SizedCamera(new OpenCamera(GenTL()));
}

void StartAcquiring()
{
    OpenFirstCamera();
    stream = AcquiringStream(*camera);
}

void StartAcquiringOnBothCameras()
{
    StartAcquiring();
    secondCamera = SizedCamera(new OpenCamera(*camera, 1));
    secondStream = AcquiringStream(*secondCamera);
}

// ---- The activities' calls --------------------------------------------------

void Requeue(CameraStream &grabbed, BUFFER_HANDLE handle)
{
    consumer::DeliveredBuffer buffer;
    buffer.handle = handle;
    grabbed.requeue(buffer);
}

// Takes each delivered buffer and queues it again, until a call fails (the
// library was closed under it).
void Grab(CameraStream &grabbed, uint64_t timeoutMs)
{
    bool first = true;
    try {
        for (;;) {
            const std::optional<BUFFER_HANDLE> handle = grabbed.nextHandle(timeoutMs);
            if (!handle)
                continue;
            if (std::exchange(first, false))
                firstRounds.arrive();
            Requeue(grabbed, *handle);
        }
    } catch (const GenTLFailure &) {
    }
}

// Waits for the process to end.
[[noreturn]] void AwaitTheEnd()
{
    for (;;)
        ::pause();
}

// Calls `run` on a thread of its own. The thread never finishes: once the
// calls end it waits for the process to end, since ThreadSanitizer does not
// see that the C library frees a finished detached thread's dynamic
// thread-locals only after it finished, and would report a race on them.
void StartConsumerThread(void (*run)())
{
    std::thread([run] {
        run();
        AwaitTheEnd();
    }).detach();
}

// Each waits for its buffers without a timeout, so that the teardown at exit
// is what ends the wait.
void GrabFirstCamera()
{
    Grab(*stream, GENTL_INFINITE);
}

void GrabSecondCamera()
{
    Grab(*secondStream, GENTL_INFINITE);
}

void GrabBothCameras()
{
    StartConsumerThread(GrabSecondCamera);
    GrabFirstCamera();
}

// Calls `round` for ever, whether its calls succeed or fail; arrives after
// the first round whose calls all succeeded.
template <bool (*Round)()>
void Repeat()
{
    while (!Round()) {
    }
    firstRounds.arrive();
    for (;;)
        Round();
}

bool InformationRound()
{
    constexpr TL_INFO_CMD kCommands[] = {TL_INFO_ID,
                                         TL_INFO_VENDOR,
                                         TL_INFO_MODEL,
                                         TL_INFO_VERSION,
                                         TL_INFO_TLTYPE,
                                         TL_INFO_NAME,
                                         TL_INFO_PATHNAME,
                                         TL_INFO_DISPLAYNAME,
                                         TL_INFO_CHAR_ENCODING,
                                         TL_INFO_GENTL_VER_MAJOR,
                                         TL_INFO_GENTL_VER_MINOR};
    bool answered = true;
    for (const TL_INFO_CMD command : kCommands) {
        char value[1024];
        size_t size = sizeof value;
        INFO_DATATYPE type = 0;
        answered = GenTL().GCGetInfo(command, &type, value, &size) == GC_ERR_SUCCESS && answered;
    }
    // A command the library does not know leaves a last error to read.
    char value[8];
    size_t size = sizeof value;
    INFO_DATATYPE type = 0;
    GenTL().GCGetInfo(TL_INFO_CUSTOM_ID, &type, value, &size);
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[512];
    size = sizeof text;
    return GenTL().GCGetLastError(&code, text, &size) == GC_ERR_SUCCESS && answered;
}

bool ReadPort(uint64_t address, void *data, size_t size)
{
    return GenTL().GCReadPort(camera->remotePort(), address, data, &size) == GC_ERR_SUCCESS;
}

bool WritePort(uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    return GenTL().GCWritePort(camera->remotePort(), address, &value, &size) == GC_ERR_SUCCESS;
}

// What a remote-port round reads, with the bytes it reads of each: the
// payload size, the firmware version, the bootstrap block's vendor name and
// the start of the description.
constexpr std::pair<uint64_t, size_t> kPortReads[] = {{camera_register::kPayloadSize, 4},
                                                      {camera_register::kFirmwareVersion, 236},
                                                      {camera_register::kVendorName, 64},
                                                      {camera_register::kDescription, 256}};
constexpr size_t kLongestPortRead = 256;
// The registers it then reads and writes again with the value they hold.
constexpr uint64_t kPortRewrites[] = {camera_register::kWidth, camera_register::kHeight, camera_register::kExposureTime,
                                      camera_register::kGain};

bool RemotePortRound()
{
    bool answered = true;
    for (const auto &[address, size] : kPortReads) {
        char bytes[kLongestPortRead];
        answered = ReadPort(address, bytes, size) && answered;
    }
    for (const uint64_t address : kPortRewrites) {
        uint32_t value = 0;
        answered = ReadPort(address, &value, sizeof value) && WritePort(address, value) && answered;
    }
    return answered;
}

// The camera's acquisition stopped, then the stream's; the stream's buffers
// queued again; the stream's acquisition started, then the camera's.
bool StopStartRound()
{
    try {
        stream->stop();
        stream->flush(ACQ_QUEUE_ALL_TO_INPUT);
        stream->start();
        return true;
    } catch (const GenTLFailure &) {
        return false;
    }
}

void CloseLibWhenAsked()
{
    firstRounds.arrive();
    closeRequests.await(1);
    GenTL().GCCloseLib();
}

// ---- Activities and endings -------------------------------------------------

struct Activity {
    const char *name;
    // On main: what the activity needs opened.
    void (*prepare)();
    // The calls of a consumer thread, which go on until the process ends.
    void (*run)();
    // The threads that arrive after a first round.
    size_t threads;
    // On the ending thread, just before the process ends.
    void (*atEnding)();
};

void Nothing() {}

void RequestClose()
{
    closeRequests.arrive();
}

constexpr const char *kGrabbing = "grabbing";

const Activity kActivities[] = {
    {kGrabbing, StartAcquiring, GrabFirstCamera, 1, Nothing},
    {"info", InitLib, Repeat<InformationRound>, 1, Nothing},
    {"remote-port", OpenFirstCamera, Repeat<RemotePortRound>, 1, Nothing},
    {"stop-start", StartAcquiring, Repeat<StopStartRound>, 1, Nothing},
    {"close-lib", StartAcquiring, CloseLibWhenAsked, 1, RequestClose},
    {"two-cameras", StartAcquiringOnBothCameras, GrabBothCameras, 2, Nothing},
};

// Ends the process at once when a first round did not come.
void AwaitFirstRounds(const Activity &activity)
{
    if (!firstRounds.await(activity.threads)) {
        std::fprintf(stderr, "ending_consumer: the %s activity did not get through a first round\n", activity.name);
        std::_Exit(1);
    }
}

int ReturnFromMain(const Activity &activity)
{
    StartConsumerThread(activity.run);
    AwaitFirstRounds(activity);
    activity.atEnding();
    return 0;
}

int ExitFromThread(const Activity &activity)
{
    StartConsumerThread(activity.run);
    std::thread([&activity] {
        AwaitFirstRounds(activity);
        activity.atEnding();
        std::exit(0);
    }).detach();
    // The exiting thread ends the process, which must not exit twice.
    AwaitTheEnd();
}

int UnloadWithoutClose(const Activity &)
{
    const std::optional<BUFFER_HANDLE> handle = stream->nextHandle(GENTL_INFINITE);
    if (!handle)
        throw std::runtime_error("no frame was delivered");
    Requeue(*stream, *handle);
    library->unload();
    return 0;
}

int CloseThenUnload(const Activity &activity)
{
    std::thread grabber([] { Grab(*stream, GENTL_INFINITE); });
    AwaitFirstRounds(activity);
    const GC_ERROR closed = GenTL().GCCloseLib();
    grabber.join();
    library->unload();
    return closed == GC_ERR_SUCCESS ? 0 : 1;
}

struct Ending {
    const char *name;
    int (*end)(const Activity &);
    // False for an ending that only ends grabbing.
    bool endsAnyActivity;
};

const Ending kEndings[] = {{"return-from-main", ReturnFromMain, true},
                           {"exit-from-thread", ExitFromThread, true},
                           {"unload-without-close", UnloadWithoutClose, false},
                           {"close-then-unload", CloseThenUnload, false}};

template <typename Choice, size_t Count>
const Choice *Named(const Choice (&choices)[Count], const std::string &name)
{
    for (const Choice &choice : choices)
        if (name == choice.name)
            return &choice;
    return nullptr;
}

int End(const std::string &endingName, const std::string &activityName)
{
    const Ending *ending = Named(kEndings, endingName);
    const Activity *activity = Named(kActivities, activityName);
    if (ending == nullptr || activity == nullptr || (!ending->endsAnyActivity && activityName != kGrabbing)) {
        std::fprintf(stderr, "ending_consumer: no ending %s of the activity %s\n", endingName.c_str(),
                     activityName.c_str());
        return 2;
    }
    activity->prepare();
    return ending->end(*activity);
}

// Set when AddressSanitizer begins to write a report, which ends the process
// once written.
std::atomic<bool> reportUnderWay{false};

// A sanitizer report that another thread began as the process ends would be
// cut off by the exit: the last exit handler lets it reach standard error.
// One under way is waited for, since it and the leak check that follows the
// exit handlers would wait for each other for ever.
void LetReportsFinish()
{
    std::this_thread::sleep_for(kReportTime);
    const auto deadline = std::chrono::steady_clock::now() + kReportBound;
    while (reportUnderWay && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_on_error()
{
    reportUnderWay = true;
}
#endif

int main(int argc, char **argv)
{
    std::atexit(LetReportsFinish);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <producer.cti> <ending> [<activity>]\n", argv[0]);
        return 2;
    }
    try {
        library = new ProducerLibrary(argv[1]);
        return End(argv[2], argc == 4 ? argv[3] : kGrabbing);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ending_consumer: %s\n", error.what());
        return 1;
    }
}
