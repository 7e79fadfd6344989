#pragma once

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "sim/frame_pattern.h"
#include "sim/image_layout.h"
#include "sim/queue_readiness.h"
#include "sim/simulated_node.h"

namespace sim {

// One V4L2 control of a simulated node.
struct ControlSpec {
    uint32_t id;
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 1;
    int32_t step = 1;
    int32_t defaultValue = 0;
    uint32_t flags = 0; // V4L2_CTRL_FLAG_*
    uint32_t type = V4L2_CTRL_TYPE_INTEGER;
};

// The frame sizes a node accepts (one stepwise range for every format).
struct FrameSizeRange {
    uint32_t minWidth = 64;
    uint32_t maxWidth = 4208;
    uint32_t widthStep = 2;
    uint32_t minHeight = 64;
    uint32_t maxHeight = 3120;
    uint32_t heightStep = 2;
};

struct VideoNodeConfig {
    std::string driver;
    std::string card = "simulated capture";
    std::string busInfo = "platform:simulated";
    // The node's own capabilities (V4L2_CAP_*), its device_caps word.
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // What the device's other nodes can do: the capabilities word describes
    // the whole device, these bits, the node's own and V4L2_CAP_DEVICE_CAPS.
    uint32_t otherNodesCapabilities = 0;
    std::vector<uint32_t> pixelFormats = {V4L2_PIX_FMT_UYVY};
    FrameSizeRange frameSizes;
    LineRules lineRules;
    // The node stores the ISP's YUV 4:2:0 output as the CSI-2 link carries
    // it, line-interleaved, under the NV12 label. Its lines are never padded.
    bool storesYuv420LineInterleaved = false;
    uint32_t defaultWidth = 1920;
    uint32_t defaultHeight = 1080;
    std::vector<ControlSpec> controls; // in ascending id order
    // Frames per second of the frame source; 0: frames only by emitFrame().
    double framesPerSecond = 30.0;
    // How long after the frame thread has written a frame its completion is
    // announced, as a capture interrupt would: by then the thread sleeps
    // again, and leaves the woken waiter alone on its processor.
    std::chrono::microseconds frameCompletionDelay{50};
    uint32_t maxBuffers = 32;
};

// The image format a node holds, as VIDIOC_G_FMT reports it in either
// buffer layout (one plane; progressive, sRGB).
struct NodeFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t bytesPerLine = 0;
    uint32_t imageSize = 0;
};

// Faults of the frame source.
struct FrameFaults {
    uint32_t dropEvery = 0;  // every n-th frame is lost before a buffer is filled
    uint32_t errorEvery = 0; // every n-th delivered frame carries V4L2_BUF_FLAG_ERROR
    // The device disappears after this many delivered frames.
    std::optional<uint32_t> disconnectAfter;
    // Every delivered frame carries at most this many bytes (its bytesused),
    // as after a transfer cut short; 0: whole frames.
    uint32_t truncateFramesTo = 0;
};

// A simulated V4L2 capture node with memory-mapped buffers (memfd-backed)
// and a frame source that runs on its own thread while streaming. While the
// queue streams, the descriptor that owns it becomes readable while a
// completed buffer waits to be dequeued; while it does not, poll() reports an
// error on it (QueueReadiness).
//
// Requests the node does not know go to its companion, if any: the camera
// driver on boards whose capture node carries it too.
class VideoNode final : public SimulatedNode {
public:
    VideoNode(dev_t number, VideoNodeConfig config);
    ~VideoNode() override;

    void attachCompanion(std::shared_ptr<DeviceNode> companion);
    const std::shared_ptr<DeviceNode> &companion() const { return companion_; }
    void setFrameFaults(const FrameFaults &faults);
    void setFramesPerSecond(double framesPerSecond);
    double framesPerSecond() const;
    // Called (without the node's lock) when the device disappears, before
    // it stops answering.
    void setDisconnectHandler(std::function<void()> handler);
    // Frames arrive only when the gate allows; it is asked once for each
    // frame the source produces (the camera sends none while its ISP is
    // stalled, and in trigger mode one per trigger). Without a gate, always.
    void setFrameGate(std::function<bool()> gate);
    // What each frame shows; it is asked once for each frame that arrives.
    // Without a source, the camera's picture.
    void setSceneSource(std::function<Scene()> source);

    // Captures one frame now, as the frame source does; false when the frame
    // was lost (not streaming, fault, or no buffer queued).
    bool emitFrame();
    // Stops streaming and the frame source; the node answers nothing more.
    void disconnect() override;
    // Stops the frame source thread for good (board teardown).
    void shutdown();

    bool isStreaming() const;
    std::size_t queuedBufferCount() const;
    std::size_t bufferCount() const;
    uint32_t deliveredFrames() const;
    std::optional<int32_t> controlValue(uint32_t id) const;
    NodeFormat currentFormat() const;

    void release(int fd) override;
    void *mmap(int fd, std::size_t length, int protection, int flags, off_t offset) override;

protected:
    int handleIoctl(int fd, unsigned long request, void *argument) override;
    int openDescriptor(int flags) override;

private:
    class Buffer;
    enum class BufferState { Dequeued, Queued, Filling, Done };
    using Lock = std::unique_lock<std::mutex>;

    bool acceptsType(uint32_t type) const;
    int queryCapabilities(v4l2_capability &capability) const;
    int enumerateFormat(v4l2_fmtdesc &description) const;
    int getFormat(v4l2_format &format) const;
    int tryFormat(v4l2_format &format) const;
    int setFormat(v4l2_format &format);
    int enumerateFrameSizes(v4l2_frmsizeenum &size) const;
    int queryControl(v4l2_queryctrl &query) const;
    int getControl(v4l2_control &control) const;
    int setControl(const v4l2_control &control);
    int requestBuffers(int fd, v4l2_requestbuffers &request);
    int queryBuffer(v4l2_buffer &record) const;
    int queueBuffer(v4l2_buffer &record);
    int dequeueBuffer(int fd, v4l2_buffer &record, Lock &lock);
    int streamOn(int fd, const int &type);
    int streamOff(const int &type, Lock &lock);
    int exportBuffer(v4l2_exportbuffer &request) const;

    void fillBufferRecord(const Buffer &buffer, v4l2_buffer &record) const;
    const ControlSpec *findControl(uint32_t id) const;
    // Stops streaming, returns every buffer to the user and stops the frame
    // thread; the lock is released while the thread is joined.
    void stopStreaming(Lock &lock);
    void freeBuffers();
    void frameLoop(uint64_t generation);
    // Fills the oldest queued buffer with the next frame; the lock is
    // released while the frame is written. The frame is complete, and a
    // dequeue may take it, `completionDelay` after that.
    bool captureFrame(Lock &lock, std::chrono::microseconds completionDelay);
    void clearOwnerSignal() const;
    // The oldest completed buffer is due: a dequeue takes it.
    bool completedBufferWaits() const;
    void waitForCompletedBuffer(Lock &lock);
    // The owner's descriptor reports an error from now on.
    void stopOwnerDescriptor() const;

    const VideoNodeConfig config_;
    std::shared_ptr<DeviceNode> companion_;
    const QueueReadiness readiness_;

    // Taken before the fault-injection lock where both are held.
    mutable std::mutex mutex_;
    std::condition_variable frameReady_;
    std::condition_variable stateChanged_;
    std::map<int, int> openFlags_; // descriptor -> open flags
    int queueOwner_ = -1;
    uint32_t queueType_ = 0;
    NodeFormat format_;
    ImageLayout layout_;
    std::map<uint32_t, int32_t> controlValues_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::deque<uint32_t> incoming_;
    std::deque<uint32_t> done_;
    bool streaming_ = false;
    bool shutDown_ = false;
    uint64_t generation_ = 0;
    uint32_t sequence_ = 0;
    uint32_t delivered_ = 0;
    double framesPerSecond_;
    FrameFaults faults_;
    std::function<void()> disconnectHandler_;
    std::function<bool()> frameGate_;
    std::function<Scene()> sceneSource_;
    std::thread frameThread_;
};

} // namespace sim
