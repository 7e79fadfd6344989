// Latency from a frame becoming ready on a simulated capture node to the
// grabber's new-buffer callback, through the whole grab thread: poll wake-up,
// dequeue, copy into the consumer buffer, requeue and completion.

#include <benchmark/benchmark.h>

#include <linux/videodev2.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/grabber/stream_grabber.h"
#include "capture/pfnc.h"
#include "platform/os.h"
#include "sim/board.h"

namespace {

constexpr int kConsumerBuffers = 4;

uint64_t MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Notes when each buffer became available and wakes the benchmark.
class Arrivals final : public IStreamGrabber::IBufferAvailable {
public:
    void OnBufferAvailable() override
    {
        uint64_t now = MonotonicNs();
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(now);
        arrived_.notify_one();
    }

    // The arrival time of the next buffer; 0 when none came within a second.
    uint64_t next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(1), [this] { return !arrivals_.empty(); }))
            return 0;
        uint64_t time = arrivals_.front();
        arrivals_.erase(arrivals_.begin());
        return time;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<uint64_t> arrivals_;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void BM_FrameReadyToBufferAvailable(benchmark::State &state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const uint64_t size = uint64_t{width} * height * 2;

    sim::Board board("latency-bench");
    platform::ScopedOs scope(board.os());
    sim::VideoNodeConfig config;
    config.driver = "sim-capture";
    config.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    config.defaultWidth = width;
    config.defaultHeight = height;
    config.framesPerSecond = 0; // frames only when the benchmark emits them
    auto placed = board.addVideoNode(config);

    Arrivals arrivals;
    V4lX::StreamGrabber grabber(placed.path, [](const std::string &path) {
        return V4L2::OpenVideoDevice(path, V4L2::StandardBufferTypeSelector);
    });
    grabber.SetImageProcessing(std::make_shared<CopyProcessing>());
    grabber.SetBufferAvailableCallback(&arrivals);
    grabber.SetWidth(width);
    grabber.SetHeight(height);
    grabber.SetPixelFormat(Pfnc::YUV422_8_UYVY);
    grabber.SetPayloadSize(size);

    std::vector<std::vector<unsigned char>> memory(kConsumerBuffers, std::vector<unsigned char>(size, 0));
    for (auto &buffer : memory) {
        uint64_t id = 0;
        grabber.AnnounceBuffer(buffer.data(), size, &id);
        grabber.QueueBuffer(id, 0);
    }
    if (grabber.OpenDevice() != V4lX::kSuccess || grabber.prepareCapturing() != V4lX::kSuccess ||
        grabber.startCapturing() != V4lX::kSuccess) {
        state.SkipWithError("the grabber did not start");
        return;
    }

    std::vector<double> latenciesUs;
    for (auto _ : state) {
        while (placed.node->queuedBufferCount() == 0)
            std::this_thread::yield();
        placed.node->emitFrame();
        uint64_t arrival = arrivals.next();
        V4lX::CompletedBuffer record{};
        if (arrival == 0 || grabber.RetrieveBuffer(&record, nullptr) != V4lX::kSuccess) {
            state.SkipWithError("a frame was not delivered");
            break;
        }
        // The node stamps a frame when it is complete, with the monotonic clock.
        latenciesUs.push_back(static_cast<double>(arrival - record.timestamp) / 1000.0);
        grabber.QueueBuffer(record.bufferId, 0);
    }
    grabber.finishCapturing();
    grabber.CloseDevice();

    state.counters["median_us"] = Percentile(latenciesUs, 0.5);
    state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    state.counters["max_us"] = Percentile(latenciesUs, 1.0);
}

BENCHMARK(BM_FrameReadyToBufferAvailable)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
