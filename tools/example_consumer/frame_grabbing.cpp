#include "tools/example_consumer/frame_grabbing.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>

#include "tools/example_consumer/camera_session.h"
#include "tools/example_consumer/pixel_conversion.h"
#include "tools/example_consumer/png_writer.h"

namespace consumer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBufferCount = 4;
constexpr auto kReportInterval = std::chrono::seconds(1);

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

uint64_t Nanoseconds(Clock::time_point time)
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

// The frames received so far: complete ones, incomplete ones, and those the
// camera sent that never arrived (gaps in the frame IDs), told apart by
// whether one of this consumer's buffers waited for them. Each delivery takes
// the buffer queued longest ago, so a lost frame found a buffer waiting when
// the oldest buffer not yet delivered had been queued before it was sent. The
// buffers' timestamps are CLOCK_MONOTONIC, the clock of std::chrono::steady_clock.
class GrabProgress {
public:
    explicit GrabProgress(Clock::time_point start) : start_(start), lastReport_(start) {}

    // A buffer went into the stream's input pool.
    void queued(Clock::time_point when) { queuedAt_.push_back(Nanoseconds(when)); }

    void count(const DeliveredBuffer &buffer)
    {
        ++received_;
        if (!buffer.incomplete) {
            if (completeReceived_)
                countLostBefore(buffer);
            completeReceived_ = true;
            lastFrameID_ = buffer.frameID;
            lastTimestamp_ = buffer.timestamp;
        } else {
            ++incomplete_;
        }
        if (!queuedAt_.empty())
            queuedAt_.pop_front();
    }

    // A line when a report interval has passed since the last one.
    void reportWhenDue(Clock::time_point now)
    {
        if (now - lastReport_ < kReportInterval)
            return;
        const double rate = static_cast<double>(received_ - receivedAtLastReport_) / SecondsBetween(lastReport_, now);
        std::printf("  %5.1f s: %llu frames received, %.1f frames/s, %llu dropped (%llu with no buffer waiting), "
                    "%llu incomplete\n",
                    SecondsBetween(start_, now), Count(received_), rate, Count(dropped()), Count(noBufferWaiting_),
                    Count(incomplete_));
        std::fflush(stdout);
        lastReport_ = now;
        receivedAtLastReport_ = received_;
    }

    void printSummary(Clock::time_point now) const
    {
        const double seconds = SecondsBetween(start_, now);
        std::printf("Received %llu frames in %.1f s (%.1f frames/s): %llu dropped, %llu incomplete.\n",
                    Count(received_), seconds, seconds > 0 ? static_cast<double>(received_) / seconds : 0.0,
                    Count(dropped()), Count(incomplete_));
        std::printf("Of the dropped frames, the camera sent %llu while none of this consumer's buffers waited for "
                    "them; %llu were lost while one waited.\n",
                    Count(noBufferWaiting_), Count(lostWhileWaiting_));
    }

    uint64_t received() const { return received_; }

private:
    static unsigned long long Count(uint64_t value) { return value; }

    uint64_t dropped() const { return noBufferWaiting_ + lostWhileWaiting_; }

    // The frames between the last complete one and `buffer`, each sent at a
    // time interpolated between their timestamps.
    void countLostBefore(const DeliveredBuffer &buffer)
    {
        if (buffer.frameID <= lastFrameID_ + 1)
            return;
        const uint64_t span = buffer.frameID - lastFrameID_;
        const double period =
            buffer.timestamp > lastTimestamp_ ? static_cast<double>(buffer.timestamp - lastTimestamp_) / span : 0.0;
        for (uint64_t lost = 1; lost < span; ++lost) {
            const auto sentAt = lastTimestamp_ + static_cast<uint64_t>(period * static_cast<double>(lost));
            if (!queuedAt_.empty() && queuedAt_.front() <= sentAt)
                ++lostWhileWaiting_;
            else
                ++noBufferWaiting_;
        }
    }

    Clock::time_point start_;
    Clock::time_point lastReport_;
    uint64_t receivedAtLastReport_ = 0;
    uint64_t received_ = 0;
    uint64_t incomplete_ = 0;
    uint64_t noBufferWaiting_ = 0;
    uint64_t lostWhileWaiting_ = 0;
    bool completeReceived_ = false;
    uint64_t lastFrameID_ = 0;
    uint64_t lastTimestamp_ = 0;
    // When each buffer not yet delivered was queued, oldest first.
    std::deque<uint64_t> queuedAt_;
};

// Streams until `frames` buffers came, requeueing each but the last complete
// one, which it returns (its memory stays valid while the stream is open).
std::optional<DeliveredBuffer> ReceiveFrames(CameraStream &stream, uint64_t frames, uint64_t frameTimeoutMs)
{
    std::optional<DeliveredBuffer> lastComplete;
    GrabProgress progress(Clock::now());
    for (size_t buffer = 0; buffer < stream.bufferCount(); ++buffer)
        progress.queued(Clock::now());
    const auto requeue = [&](const DeliveredBuffer &buffer) {
        stream.requeue(buffer);
        progress.queued(Clock::now());
    };
    stream.start();
    while (progress.received() < frames) {
        const std::optional<DeliveredBuffer> buffer = stream.next(frameTimeoutMs);
        if (!buffer) {
            std::printf("No frame came within %llu ms; stopping.\n", static_cast<unsigned long long>(frameTimeoutMs));
            break;
        }
        progress.count(*buffer);
        if (buffer->incomplete) {
            requeue(*buffer);
        } else {
            if (lastComplete)
                requeue(*lastComplete);
            lastComplete = buffer;
        }
        progress.reportWhenDue(Clock::now());
    }
    stream.stop();
    progress.printSummary(Clock::now());
    return lastComplete;
}

bool SavePicture(const DeliveredBuffer &frame, const std::string &path)
{
    const auto width = static_cast<uint32_t>(frame.width);
    const auto height = static_cast<uint32_t>(frame.height);
    try {
        WritePng(path,
                 ConvertToRgb(frame.data, static_cast<size_t>(frame.sizeFilled), width, height, frame.pixelFormat));
    } catch (const std::exception &error) {
        std::printf("Not saving the last frame: %s\n", error.what());
        return false;
    }
    std::printf("Saved the last frame (ID %llu, %u x %u, %s) as a PNG picture: %s\n",
                static_cast<unsigned long long>(frame.frameID), width, height,
                PixelFormatName(frame.pixelFormat).c_str(), std::filesystem::absolute(path).c_str());
    return true;
}

} // namespace

bool GrabFrames(const ProducerFunctions &gentl, const GrabOptions &options)
{
    try {
        OpenCamera camera(gentl);
        std::printf("Grabbing %llu frames from %s: %u x %u, %s\n", static_cast<unsigned long long>(options.frames),
                    camera.deviceID().c_str(), camera.readRegister(camera_register::kWidth),
                    camera.readRegister(camera_register::kHeight),
                    PixelFormatName(camera.readRegister(camera_register::kPixelFormat)).c_str());
        CameraStream stream(camera, kBufferCount);
        const std::optional<DeliveredBuffer> lastFrame = ReceiveFrames(stream, options.frames, options.frameTimeoutMs);
        if (!lastFrame) {
            std::printf("No complete frame to save.\n");
            return false;
        }
        return SavePicture(*lastFrame, options.picturePath);
    } catch (const std::exception &error) {
        std::printf("Grabbing failed: %s\n", error.what());
        return false;
    }
}

} // namespace consumer
