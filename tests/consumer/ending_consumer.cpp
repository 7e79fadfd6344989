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
constexpr uint64_t kGrabTimeoutMs = 200;
// How long the first frame may take, on a busy machine or under emulation.
constexpr auto kFirstFrameBound = std::chrono::seconds(60);

// Kept for the whole process; only the endings that unload the library do.
ProducerLibrary *library = nullptr;
OpenCamera *camera = nullptr;
CameraStream *stream = nullptr;

// The first camera at 320x240, acquiring into three buffers of the
// library's memory.
void StartAcquiring()
{
    if (library->functions().GCInitLib() != GC_ERR_SUCCESS)
        throw std::runtime_error("GCInitLib failed");
    camera = new OpenCamera(library->functions());
    camera->writeRegister(camera_register::kWidth, kWidth);
    camera->writeRegister(camera_register::kHeight, kHeight);
    stream = new CameraStream(*camera, kBufferCount);
    stream->start();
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

    // False when none came within the bound.
    bool await()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFirstFrameBound, [this] { return arrived_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
};

FirstFrame firstFrame;

void Requeue(BUFFER_HANDLE handle)
{
    consumer::DeliveredBuffer buffer;
    buffer.handle = handle;
    stream->requeue(buffer);
}

// Takes each delivered buffer and queues it again, until a call fails (the
// library was closed under it).
void Grab(uint64_t timeoutMs)
{
    try {
        for (;;) {
            const std::optional<BUFFER_HANDLE> handle = stream->nextHandle(timeoutMs);
            if (!handle)
                continue;
            firstFrame.arrived();
            Requeue(*handle);
        }
    } catch (const GenTLFailure &) {
    }
}

void AwaitFirstFrame()
{
    if (!firstFrame.await()) {
        std::fprintf(stderr, "ending_consumer: no frame was delivered\n");
        std::_Exit(1);
    }
}

int ReturnFromMain()
{
    std::thread([] { Grab(kGrabTimeoutMs); }).detach();
    AwaitFirstFrame();
    return 0;
}

int ExitFromThread()
{
    std::thread([] {
        AwaitFirstFrame();
        std::exit(0);
    }).detach();
    Grab(GENTL_INFINITE);
    // The exit's teardown ended the wait; the exiting thread ends the
    // process, which must not exit twice.
    for (;;)
        ::pause();
}

int UnloadWithoutClose()
{
    const std::optional<BUFFER_HANDLE> handle = stream->nextHandle(GENTL_INFINITE);
    if (!handle)
        throw std::runtime_error("no frame was delivered");
    Requeue(*handle);
    library->unload();
    return 0;
}

int CloseThenUnload()
{
    std::thread grabber([] { Grab(GENTL_INFINITE); });
    AwaitFirstFrame();
    const GC_ERROR closed = library->functions().GCCloseLib();
    grabber.join();
    library->unload();
    return closed == GC_ERR_SUCCESS ? 0 : 1;
}

int End(const std::string &ending)
{
    const std::pair<const char *, int (*)()> endings[] = {{"return-from-main", ReturnFromMain},
                                                          {"exit-from-thread", ExitFromThread},
                                                          {"unload-without-close", UnloadWithoutClose},
                                                          {"close-then-unload", CloseThenUnload}};
    for (const auto &[name, end] : endings) {
        if (ending == name) {
            StartAcquiring();
            return end();
        }
    }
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
