#include "tools/example_consumer/frame_grabbing.h"

#include <chrono>
#include <cstdio>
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
constexpr uint64_t kFrameTimeoutMs = 5000;
constexpr auto kReportInterval = std::chrono::seconds(1);

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The frames received so far: complete ones, incomplete ones, and those the
// camera sent that never arrived (gaps in the frame IDs).
class GrabProgress {
public:
    explicit GrabProgress(Clock::time_point start) : start_(start), lastReport_(start) {}

    void count(const DeliveredBuffer &buffer)
    {
        ++received_;
        if (buffer.incomplete) {
            ++incomplete_;
            return;
        }
        if (completeReceived_ && buffer.frameID > lastFrameID_ + 1)
            dropped_ += buffer.frameID - lastFrameID_ - 1;
        completeReceived_ = true;
        lastFrameID_ = buffer.frameID;
    }

    // A line when a report interval has passed since the last one.
    void reportWhenDue(Clock::time_point now)
    {
        if (now - lastReport_ < kReportInterval)
            return;
        const double rate = static_cast<double>(received_ - receivedAtLastReport_) / SecondsBetween(lastReport_, now);
        std::printf("  %5.1f s: %llu frames received, %.1f frames/s, %llu dropped, %llu incomplete\n",
                    SecondsBetween(start_, now), Count(received_), rate, Count(dropped_), Count(incomplete_));
        std::fflush(stdout);
        lastReport_ = now;
        receivedAtLastReport_ = received_;
    }

    void printSummary(Clock::time_point now) const
    {
        const double seconds = SecondsBetween(start_, now);
        std::printf("Received %llu frames in %.1f s (%.1f frames/s): %llu dropped, %llu incomplete.\n",
                    Count(received_), seconds, seconds > 0 ? static_cast<double>(received_) / seconds : 0.0,
                    Count(dropped_), Count(incomplete_));
    }

    uint64_t received() const { return received_; }

private:
    static unsigned long long Count(uint64_t value) { return value; }

    Clock::time_point start_;
    Clock::time_point lastReport_;
    uint64_t receivedAtLastReport_ = 0;
    uint64_t received_ = 0;
    uint64_t incomplete_ = 0;
    uint64_t dropped_ = 0;
    bool completeReceived_ = false;
    uint64_t lastFrameID_ = 0;
};

// Streams until `frames` buffers came, requeueing each but the last complete
// one, which it returns (its memory stays valid while the stream is open).
std::optional<DeliveredBuffer> ReceiveFrames(CameraStream &stream, uint64_t frames)
{
    std::optional<DeliveredBuffer> lastComplete;
    GrabProgress progress(Clock::now());
    stream.start();
    while (progress.received() < frames) {
        const std::optional<DeliveredBuffer> buffer = stream.next(kFrameTimeoutMs);
        if (!buffer) {
            std::printf("No frame came within %llu ms; stopping.\n", static_cast<unsigned long long>(kFrameTimeoutMs));
            break;
        }
        progress.count(*buffer);
        if (buffer->incomplete) {
            stream.requeue(*buffer);
        } else {
            if (lastComplete)
                stream.requeue(*lastComplete);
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
        const std::optional<DeliveredBuffer> lastFrame = ReceiveFrames(stream, options.frames);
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
