/*
 * Shared rig for the stream grabber tests. GrabberOnNode builds a simulated board with one capture
 * node and a grabber set up for 320x240 UYVY with a plain copy step. It then offers helpers that
 * announce and queue host buffers, start capture, emit frames and drain completed records.
 * CountingCallback counts buffer-available notifications coming from the grab thread, and
 * retrieve() waits on that count while remembering how many records earlier calls already took, so
 * calls can follow one another. V4lxLogCapture records every message of the grabber's logger while
 * it lives, and eventually() is the common polling wait, bounded by kGenerousWait.
 */
#pragma once

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/grabber/stream_grabber.h"
#include "capture/pfnc.h"
#include "logging/component_loggers.h"
#include "platform/os.h"
#include "sim/board.h"

namespace grabber_testing {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Two bytes per pixel: 320 * 240 * 2 = 153600 bytes.
constexpr uint64_t kPayload = uint64_t{kWidth} * kHeight * 2;
// Each wait ends as soon as its condition holds, so this bound only matters on failure or on slow
// machines.
constexpr std::chrono::seconds kGenerousWait{10};

// Polls `condition` until it holds or the generous bound passed.
inline bool eventually(const std::function<bool()> &condition)
{
    // The condition is checked before any sleep, so one that already holds returns at once;
    // otherwise it is polled every millisecond, and false is returned once the deadline has
    // passed.
    auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts new-buffer notifications.
class CountingCallback final : public IStreamGrabber::IBufferAvailable {
public:
    // Called from the grab thread while the test reads count(), hence the mutex.
    void OnBufferAvailable() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
};

// Collects what is logged on the "V4LX" logger while it lives.
class V4lxLogCapture {
public:
    using Level = vellog_0_1_2::vellog::LoggerLevel;
    using Message = vellog_0_1_2::vellog::LoggingMessage;

    V4lxLogCapture()
    {
        auto logger = GenTLProducer::V4LXLogger();
        // Debug level, so that repeats logged below Error are recorded too.
        logger->SetLoggerLevel(Level::Debug);
        // Messages may arrive from the grab thread while the test reads them; the mutex guards
        // messages_.
        logger->SetCallback([this](Message message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        });
    }
    ~V4lxLogCapture()
    {
        auto logger = GenTLProducer::V4LXLogger();
        // The callback that captured `this` is replaced before the object dies, so later messages
        // never reach a destroyed capture; the level then falls back to Warning.
        logger->SetCallback([](Message) {});
        logger->SetLoggerLevel(Level::Warning);
    }

    bool contains(Level level, const std::string &text) const { return count(level, text) > 0; }
    // Counts messages whose level and whole text both match exactly.
    std::size_t count(Level level, const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t found = 0;
        for (const auto &message : messages_)
            found += message.level == level && message.text == text;
        return found;
    }
    // Ignores the level and matches `part` anywhere in the text.
    std::size_t countContaining(const std::string &part) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t found = 0;
        for (const auto &message : messages_)
            found += message.text.find(part) != std::string::npos;
        return found;
    }
    // The time between the last two messages containing `part`; zero while
    // there are fewer than two.
    std::chrono::microseconds latestGapContaining(const std::string &part) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int64_t> times;
        for (const auto &message : messages_)
            if (message.text.find(part) != std::string::npos)
                times.push_back(message.timeStamp);
        if (times.size() < 2)
            return std::chrono::microseconds(0);
        // The stamps' difference is read as microseconds, e.g. stamps 1000 and 251000 give a gap
        // of 250000 microseconds.
        return std::chrono::microseconds(times.back() - times[times.size() - 2]);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// A simulated capture node whose frames come only when the test emits them,
// and a grabber on it with a plain copy step.
class GrabberOnNode {
public:
    explicit GrabberOnNode(uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING,
                           uint32_t maxBuffers = 32, sim::LineRules lineRules = {})
        : board_("grabber-test"), scope_(board_.os())
    {
        sim::VideoNodeConfig config;
        config.driver = "sim-capture";
        config.capabilities = capabilities;
        config.lineRules = lineRules;
        config.pixelFormats = {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12};
        config.defaultWidth = kWidth;
        config.defaultHeight = kHeight;
        // Zero frames per second: the node produces a frame only when emitFrame is called.
        config.framesPerSecond = 0;
        config.maxBuffers = maxBuffers;
        auto placed = board_.addVideoNode(config);
        path_ = placed.path;
        node_ = placed.node;
        // The grabber is given a function that opens the node's path with the standard buffer-type
        // selector.
        grabber_ = std::make_unique<V4lX::StreamGrabber>(path_, [](const std::string &path) {
            return V4L2::OpenVideoDevice(path, V4L2::StandardBufferTypeSelector);
        });
        grabber_->SetImageProcessing(std::make_shared<CopyProcessing>());
        // The callback is a member of the rig, so it exists for as long as the grabber can notify
        // it.
        grabber_->SetBufferAvailableCallback(&callback_);
        grabber_->SetWidth(kWidth);
        grabber_->SetHeight(kHeight);
        grabber_->SetPixelFormat(Pfnc::YUV422_8_UYVY);
        grabber_->SetPayloadSize(kPayload);
    }
    // Destroys the grabber first, while the buffers, callback and board it uses still exist.
    ~GrabberOnNode() { grabber_.reset(); }

    V4lX::StreamGrabber &grabber() { return *grabber_; }
    sim::VideoNode &node() { return *node_; }
    sim::Board &board() { return board_; }
    const std::string &path() const { return path_; }
    CountingCallback &callback() { return callback_; }

    // Announces `count` consumer buffers of `size` bytes; their identifiers.
    std::vector<uint64_t> announce(std::size_t count, uint64_t size = kPayload)
    {
        std::vector<uint64_t> ids;
        for (std::size_t i = 0; i < count; ++i) {
            // The memory stays in memory_ for the rig's lifetime, so pointers held by the grabber
            // remain valid even after a revoke.
            memory_.push_back(std::make_unique<unsigned char[]>(size));
            uint64_t id = 0;
            // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
            // functions returning void.
            EXPECT_EQ(grabber_->AnnounceBuffer(memory_.back().get(), size, &id), V4lX::kSuccess);
            ids.push_back(id);
        }
        return ids;
    }

    void queueAll(const std::vector<uint64_t> &ids)
    {
        for (uint64_t id : ids)
            ASSERT_EQ(grabber_->QueueBuffer(id, id * 10), V4lX::kSuccess);
    }

    // Open, prepare and start.
    void startCapture()
    {
        ASSERT_EQ(grabber_->OpenDevice(), V4lX::kSuccess);
        ASSERT_EQ(grabber_->prepareCapturing(), V4lX::kSuccess);
        ASSERT_EQ(grabber_->startCapturing(), V4lX::kSuccess);
    }

    // Emits one frame once the driver has a buffer for it.
    bool emitFrame()
    {
        // Waits until the driver has at least one queued buffer; returns false if none appears
        // within the bound.
        if (!eventually([this] { return node_->queuedBufferCount() > 0; }))
            return false;
        return node_->emitFrame();
    }

    std::vector<V4lX::CompletedBuffer> retrieveAll()
    {
        std::vector<V4lX::CompletedBuffer> records;
        V4lX::CompletedBuffer record{};
        // Drains completed records until the grabber stops reporting success.
        while (grabber_->RetrieveBuffer(&record, nullptr) == V4lX::kSuccess)
            records.push_back(record);
        retrieved_ += static_cast<int>(records.size());
        return records;
    }

    // Waits until `count` more buffers were completed, then takes every
    // waiting record.
    std::vector<V4lX::CompletedBuffer> retrieve(int count)
    {
        // The callback count is cumulative, so the target adds what earlier calls took: after one
        // record was retrieved, retrieve(3) waits for four notifications. Every waiting record is
        // returned, which may be more than `count`.
        EXPECT_TRUE(eventually([&] { return callback_.count() >= retrieved_ + count; }))
            << "only " << callback_.count() - retrieved_ << " of " << count << " buffers came back";
        return retrieveAll();
    }

private:
    sim::Board board_;
    // Built from board_'s OS, which declaration order guarantees is constructed first.
    platform::ScopedOs scope_;
    std::string path_;
    std::shared_ptr<sim::VideoNode> node_;
    CountingCallback callback_;
    std::vector<std::unique_ptr<unsigned char[]>> memory_;
    std::unique_ptr<V4lX::StreamGrabber> grabber_;
    int retrieved_ = 0; // records taken so far
};

} // namespace grabber_testing
