// How long a frame takes to reach a consumer of the simulated-board library,
// against the bare wake-up of one thread by another that bounds any such
// delivery from below. Both wait the same way and sleep as long between
// samples as the simulated camera takes between frames:
//
// - BM_BareWakeUp: a thread blocked in poll() on a level pipe, as a consumer
//   blocks in EventGetData, is woken by another thread's signal; from just
//   before the signal to the return from poll().
// - BM_FrameReadyToEventGetData/<width>/<height>: from the simulated capture
//   node completing a frame (its buffer timestamp: CLOCK_MONOTONIC, to the
//   microsecond) to EventGetData returning the buffer in the consumer's
//   thread, through the C interface of the loaded library: the capture
//   node's wake-up of the grab thread, the copy into the consumer's buffer,
//   the new-buffer event and the consumer's wake-up.
//
// Each reports p50/p99 in microseconds; the last line gives the ratio of the
// p99 of the delivery at 640x480 to the p99 of the bare wake-up.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/simulated_library.h"
#include "platform/level_pipe.h"
#include "tools/example_consumer/camera_session.h"
#include "tools/producer_loader/producer_library.h"

namespace {

// The simulated camera sends 30 frames a second.
constexpr auto kFramePeriod = std::chrono::microseconds(33333);
constexpr int kWarmUpFrames = 10;
constexpr size_t kConsumerBuffers = 4;
constexpr uint64_t kFrameTimeoutMs = 2000;
constexpr const char *kBareWakeUp = "bare wake-up";

uint64_t MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// The p99 of each benchmark of the run, by name, for the closing ratio.
std::map<std::string, double> &P99Results()
{
    static std::map<std::string, double> results;
    return results;
}

void ReportLatencies(benchmark::State &state, const std::string &name, const std::vector<double> &latenciesUs)
{
    state.counters["p50_us"] = Percentile(latenciesUs, 0.5);
    state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    state.counters["max_us"] = Percentile(latenciesUs, 1.0);
    P99Results()[name] = Percentile(latenciesUs, 0.99);
}

// A thread waiting in poll() on a level pipe; each time it wakes it notes
// how long after the signal that was.
class PollingWaiter {
public:
    PollingWaiter() : pipe_(platform::LevelPipe::create()), thread_([this] { run(); }) {}
    ~PollingWaiter() { stop(); }

    bool isValid() const { return pipe_.isValid(); }

    void wake()
    {
        signalledAt_.store(MonotonicNs(), std::memory_order_release);
        pipe_.signal();
    }

    // Stops the waiter; the latencies of its wake-ups.
    std::vector<double> latencies()
    {
        stop();
        return latenciesUs_;
    }

private:
    void stop()
    {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        pipe_.signal();
        thread_.join();
    }

    void run()
    {
        pollfd entry{pipe_.readFd(), POLLIN, 0};
        while (::poll(&entry, 1, -1) >= 0) {
            const uint64_t wokenAt = MonotonicNs();
            if (stopping_)
                return;
            latenciesUs_.push_back(static_cast<double>(wokenAt - signalledAt_.load(std::memory_order_acquire)) /
                                   1000.0);
            pipe_.clear();
        }
    }

    platform::LevelPipe pipe_;
    std::atomic<uint64_t> signalledAt_{0};
    std::atomic<bool> stopping_{false};
    std::vector<double> latenciesUs_;
    std::thread thread_;
};

void BM_BareWakeUp(benchmark::State &state)
{
    std::vector<double> latenciesUs;
    {
        PollingWaiter waiter;
        if (!waiter.isValid()) {
            state.SkipWithError("no pipe");
            return;
        }
        auto next = std::chrono::steady_clock::now();
        for (auto _ : state) {
            next += kFramePeriod;
            std::this_thread::sleep_until(next);
            waiter.wake();
        }
        // The last wake-up is noted before the waiter stops.
        std::this_thread::sleep_for(kFramePeriod);
        latenciesUs = waiter.latencies();
    }
    ReportLatencies(state, kBareWakeUp, latenciesUs);
}

using bench_support::InitialisedLibrary;
using bench_support::SimulatedBoard;

// Receives frames until the state's iterations are done; the latency of
// each from its completion on the node. Throws FrameMissing when a frame
// fails to come in time or comes incomplete.
struct FrameMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Ordinal(int frame)
{
    return "frame " + std::to_string(frame + 1);
}

BUFFER_HANDLE NextHandle(consumer::CameraStream &stream, int frame)
{
    const std::optional<BUFFER_HANDLE> handle = stream.nextHandle(kFrameTimeoutMs);
    if (!handle)
        throw FrameMissing(Ordinal(frame) + ": no frame was delivered within " + std::to_string(kFrameTimeoutMs) +
                           " ms");
    return *handle;
}

void RequireComplete(const consumer::DeliveredBuffer &buffer, int frame)
{
    if (buffer.incomplete)
        throw FrameMissing(Ordinal(frame) + ": the frame was delivered incomplete");
}

std::vector<double> ReceiveFrames(benchmark::State &state, consumer::CameraStream &stream)
{
    std::vector<double> latenciesUs;
    int frame = 0;
    for (; frame < kWarmUpFrames; ++frame) {
        const consumer::DeliveredBuffer buffer = stream.describe(NextHandle(stream, frame));
        RequireComplete(buffer, frame);
        stream.requeue(buffer);
    }
    for (auto _ : state) {
        const BUFFER_HANDLE handle = NextHandle(stream, frame);
        const uint64_t receivedAt = MonotonicNs();
        // The buffer's information is read after the clock, outside the
        // delivery.
        const consumer::DeliveredBuffer buffer = stream.describe(handle);
        RequireComplete(buffer, frame);
        latenciesUs.push_back(static_cast<double>(receivedAt - buffer.timestamp) / 1000.0);
        stream.requeue(buffer);
        ++frame;
    }
    return latenciesUs;
}

void BM_FrameReadyToEventGetData(benchmark::State &state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    std::vector<double> latenciesUs;
    try {
        const consumer::ProducerFunctions &gentl = SimulatedBoard();
        InitialisedLibrary initialised(gentl);
        consumer::OpenCamera camera(gentl);
        camera.writeRegister(camera_register::kWidth, width);
        camera.writeRegister(camera_register::kHeight, height);
        consumer::CameraStream stream(camera, kConsumerBuffers);
        stream.start();
        try {
            latenciesUs = ReceiveFrames(state, stream);
        } catch (const FrameMissing &missing) {
            stream.stop();
            state.SkipWithError((std::string(missing.what()) + " (the first " + std::to_string(kWarmUpFrames) +
                                 " frames are not measured)")
                                    .c_str());
            return;
        }
        stream.stop();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    ReportLatencies(state, "delivery " + std::to_string(width) + "x" + std::to_string(height), latenciesUs);
}

BENCHMARK(BM_BareWakeUp)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReadyToEventGetData)->Args({640, 480})->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReadyToEventGetData)->Args({4208, 3120})->Iterations(150)->Unit(benchmark::kMillisecond);

// The p99 of each, and the ratio of the delivery at 640x480 to the bare
// wake-up (the goal is at most 3).
void PrintSummary()
{
    const std::map<std::string, double> &results = P99Results();
    for (const auto &[name, p99] : results)
        std::printf("p99 %-22s %10.1f us\n", name.c_str(), p99);
    const auto wakeUp = results.find(kBareWakeUp);
    const auto delivery = results.find("delivery 640x480");
    if (wakeUp != results.end() && delivery != results.end() && wakeUp->second > 0)
        std::printf("p99(delivery 640x480) / p99(bare wake-up) = %.2f (goal: at most 3)\n",
                    delivery->second / wakeUp->second);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
