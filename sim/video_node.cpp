/*
 * Implements a simulated V4L2 capture node. Requests arrive through handleIoctl under the node's
 * mutex and go to handlers for formats, controls and a memory-mapped buffer queue; requests it
 * does not know go to the companion. Buffers are memfd-backed and move from Dequeued to Queued (in
 * incoming_), Filling, Done (in done_) and back to Dequeued. While streaming, a frame thread calls
 * captureFrame once per period, fills the oldest queued buffer with the lock released and stamps a
 * completion time; dequeues take a buffer only once that time has passed, and QueueReadiness
 * signals the owner's descriptor then. Every stop bumps generation_, so a frame thread or an
 * in-flight capture can tell that its stream has ended.
 */
#include "sim/video_node.h"

#include <fcntl.h>
#include <linux/version.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "platform/kernel_text.h"
#include "sim/frame_pattern.h"
#include "sim/line_interleaved_yuv420.h"

namespace sim {
namespace {

// Spacing of the buffers' mmap offsets and the unit that each buffer's memfd size is rounded up
// to.
constexpr std::size_t kPageSize = 4096;

// Clamps into [minimum, maximum], then rounds down to a whole number of steps above minimum, so
// the result stays in range. With minimum 64, maximum 4208 and step 2, a request of 101 becomes 64
// + 37/2*2 = 100, and 5000 becomes 4208. A step of 0 keeps the clamped value.
uint32_t clampToStep(uint32_t value, uint32_t minimum, uint32_t maximum, uint32_t step)
{
    value = std::clamp(value, minimum, maximum);
    return step == 0 ? value : minimum + (value - minimum) / step * step;
}

// Sets errno and returns -1, the system-call convention that every ioctl handler returns through.
int fail(int error)
{
    errno = error;
    return -1;
}

// Completion times are kept in CLOCK_MONOTONIC and compared against this reading.
timespec monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// True when a is at or before b: seconds decide first, nanoseconds only on a tie. It decides
// whether a completion time has arrived.
bool notLater(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// Builds the time point from the raw fields, so it names the same instant only where steady_clock
// counts from CLOCK_MONOTONIC's epoch.
std::chrono::steady_clock::time_point steadyTimeOf(const timespec &time)
{
    return std::chrono::steady_clock::time_point(std::chrono::seconds(time.tv_sec) +
                                                 std::chrono::nanoseconds(time.tv_nsec));
}

// Adds a microsecond delay to the monotonic time. For example, 0.999990000 s plus 50 µs gives
// tv_nsec 1000040000, which the carry turns into 40000 and one more second.
timespec monotonicNowPlus(std::chrono::microseconds delay)
{
    timespec time = monotonicNow();
    time.tv_sec += static_cast<time_t>(delay.count() / 1000000);
    time.tv_nsec += static_cast<long>(delay.count() % 1000000) * 1000;
    // The remainder adds under one second of nanoseconds to a value below one second, so a single
    // carry always suffices.
    if (time.tv_nsec >= 1000000000L) {
        time.tv_nsec -= 1000000000L;
        ++time.tv_sec;
    }
    return time;
}

bool isMultiPlanar(uint32_t bufferType)
{
    return bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
}

// What the user asks for in a format record of either layout.
NodeFormat requestedFormat(const v4l2_format &format)
{
    // Only plane 0 is read, because the node reports a single plane.
    if (isMultiPlanar(format.type)) {
        const v4l2_pix_format_mplane &pix = format.fmt.pix_mp;
        return {pix.width, pix.height, pix.pixelformat, pix.plane_fmt[0].bytesperline, pix.plane_fmt[0].sizeimage};
    }
    const v4l2_pix_format &pix = format.fmt.pix;
    return {pix.width, pix.height, pix.pixelformat, pix.bytesperline, pix.sizeimage};
}

// Size, pixel format, field and colour space sit alike in both layouts.
template <typename Layout>
void reportImage(Layout &pix, const NodeFormat &image)
{
    pix.width = image.width;
    pix.height = image.height;
    pix.pixelformat = image.pixelFormat;
    // Every format is reported progressive and sRGB, whatever the request asked for.
    pix.field = V4L2_FIELD_NONE;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
}

// Fills a cleared record of the given buffer type with the format, as the
// driver reports it.
void reportFormat(v4l2_format &format, uint32_t bufferType, const NodeFormat &image)
{
    // Clearing the whole record zeroes every field that is not set below, including unused planes.
    std::memset(&format, 0, sizeof(format));
    format.type = bufferType;
    if (isMultiPlanar(bufferType)) {
        v4l2_pix_format_mplane &pix = format.fmt.pix_mp;
        reportImage(pix, image);
        pix.num_planes = 1;
        pix.plane_fmt[0].bytesperline = image.bytesPerLine;
        pix.plane_fmt[0].sizeimage = image.imageSize;
        return;
    }
    v4l2_pix_format &pix = format.fmt.pix;
    reportImage(pix, image);
    pix.bytesperline = image.bytesPerLine;
    pix.sizeimage = image.imageSize;
}

} // namespace

// Memory of one buffer: a memfd the user maps, and the node's own mapping
// through which the frame source writes it.
class VideoNode::Buffer {
public:
    // The memfd is sized up to whole pages and mapped shared, so the node's writes through
    // address_ show in any user mapping of the same memfd. For example, a 3110400-byte image gets
    // 760 pages, 3112960 bytes. A failing memfd_create, ftruncate or mmap throws
    // std::system_error, which requestBuffers turns into ENOMEM.
    Buffer(uint32_t index, std::size_t length)
        : index_(index), length_(length), memory_(::memfd_create("sim-video-buffer", MFD_CLOEXEC))
    {
        std::size_t mapped = (length + kPageSize - 1) / kPageSize * kPageSize;
        if (!memory_ || ::ftruncate(memory_.get(), static_cast<off_t>(mapped)) != 0)
            throw std::system_error(errno, std::generic_category(), "buffer memory");
        address_ = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, memory_.get(), 0);
        if (address_ == MAP_FAILED)
            throw std::system_error(errno, std::generic_category(), "buffer mapping");
        mappedLength_ = mapped;
    }
    // Unmaps only the node's own mapping; user mappings of the memfd are separate mappings.
    ~Buffer() { ::munmap(address_, mappedLength_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    uint32_t index() const { return index_; }
    std::size_t length() const { return length_; }
    // The offset the user is told: index times one page, so buffer 3 is at 12288. VideoNode::mmap
    // matches on it and maps the memfd from its start.
    uint32_t offset() const { return index_ * kPageSize; }
    int memory() const { return memory_.get(); }

    // The buffer holds the whole image: it was allocated for the format,
    // which cannot change while buffers exist.
    void fill(uint32_t frameNumber, const FrameFormat &format, const Scene &scene, const ImageLayout &layout,
              bool withError)
    {
        // Writes straight into the mapping at the layout's line pitch; bytesUsed is the layout's
        // whole image size.
        WriteFrame(address_, layout.bytesPerLine, format, frameNumber, scene);
        bytesUsed = layout.imageSize;
        stamp(frameNumber, withError);
    }

    // The frame's NV12 image as the CSI-2 link carries the ISP's 4:2:0
    // output: line-interleaved.
    void fillLineInterleavedYuv420(uint32_t frameNumber, const FrameFormat &format, const Scene &scene,
                                   const ImageLayout &layout, bool withError)
    {
        // One image a frame thread, kept for the next frame. It belongs to
        // its thread and ends with it: no other thread's exit destroys it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wexit-time-destructors"
#endif
        thread_local std::vector<unsigned char> nv12;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
        // Resized to the current image size on every frame, so a format set between streams is
        // followed.
        nv12.resize(layout.imageSize);
        // Written with the width as pitch, because the constructor refuses padding for
        // line-interleaved nodes. The packed NV12 image is then reordered line by line into the
        // buffer.
        WriteFrame(nv12.data(), format.width, format, frameNumber, scene);
        InterleaveYuv420Lines(nv12.data(), static_cast<unsigned char *>(address_), format.width, format.height);
        bytesUsed = layout.imageSize;
        stamp(frameNumber, withError);
    }

    // The buffer is complete at `time`: its timestamp.
    void completeAt(const timespec &time)
    {
        // completion keeps nanoseconds for the due-time comparison; the record's timestamp
        // truncates them to microseconds.
        completion = time;
        timestamp = {time.tv_sec, time.tv_nsec / 1000};
    }

    // queueBuffer sets Queued, captureFrame sets Filling then Done, dequeueBuffer sets Dequeued
    // again, and stopStreaming returns every buffer to Dequeued.
    BufferState state = BufferState::Dequeued;
    uint32_t bytesUsed = 0;
    uint32_t sequence = 0;
    bool erroneous = false;
    timespec completion{};
    timeval timestamp{};

private:
    // sequence is the stream's frame counter, which dropped and buffer-less frames also advance,
    // so losses show as gaps.
    void stamp(uint32_t frameNumber, bool withError)
    {
        sequence = frameNumber;
        erroneous = withError;
    }

    uint32_t index_;
    std::size_t length_;
    platform::UniqueFd<platform::CloseDirectly> memory_;
    void *address_ = MAP_FAILED;
    std::size_t mappedLength_ = 0;
};

VideoNode::VideoNode(dev_t number, VideoNodeConfig config)
    : SimulatedNode(number), config_(std::move(config)), framesPerSecond_(config_.framesPerSecond)
{
    const LineRules &lines = config_.lineRules;
    // fillLineInterleavedYuv420 writes a packed image, so padding rules are rejected at
    // construction rather than per frame.
    if (config_.storesYuv420LineInterleaved && (lines.alignment > 1 || lines.keepsRequestedBytesPerLine))
        throw std::invalid_argument("A node that stores line-interleaved YUV 4:2:0 does not pad its lines");
    // The default format is the first configured pixel format, or UYVY if none is listed, at the
    // configured default size. Each control starts at its default value.
    uint32_t fourcc = config_.pixelFormats.empty() ? V4L2_PIX_FMT_UYVY : config_.pixelFormats.front();
    layout_ = LayoutOf(fourcc, config_.defaultWidth, config_.defaultHeight, config_.lineRules);
    format_ = {config_.defaultWidth, config_.defaultHeight, fourcc, layout_.bytesPerLine, layout_.imageSize};
    for (const ControlSpec &control : config_.controls)
        controlValues_[control.id] = control.defaultValue;
}

VideoNode::~VideoNode()
{
    // Stops streaming and joins the frame thread before the members it uses are destroyed.
    shutdown();
}

void VideoNode::attachCompanion(std::shared_ptr<DeviceNode> companion)
{
    companion_ = std::move(companion);
}

void VideoNode::setFrameFaults(const FrameFaults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // captureFrame reads the faults under the same lock, so the change applies from the next
    // captured frame.
    faults_ = faults;
}

void VideoNode::setFramesPerSecond(double framesPerSecond)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // frameLoop reads the rate once when it starts, so only a thread started later uses the new
    // value. A rate of 0 or less starts no thread at all.
    framesPerSecond_ = framesPerSecond;
}

double VideoNode::framesPerSecond() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return framesPerSecond_;
}

void VideoNode::setDisconnectHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    disconnectHandler_ = std::move(handler);
}

void VideoNode::setFrameGate(std::function<bool()> gate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // captureFrame calls the gate with the node's mutex held, so a gate that calls a locking
    // member of this node would deadlock. The same holds for the scene source.
    frameGate_ = std::move(gate);
}

void VideoNode::setSceneSource(std::function<Scene()> source)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sceneSource_ = std::move(source);
}

bool VideoNode::isStreaming() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

std::size_t VideoNode::queuedBufferCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return incoming_.size();
}

std::size_t VideoNode::bufferCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_.size();
}

uint32_t VideoNode::deliveredFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

std::optional<int32_t> VideoNode::controlValue(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = controlValues_.find(id);
    return found == controlValues_.end() ? std::nullopt : std::optional<int32_t>(found->second);
}

NodeFormat VideoNode::currentFormat() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

int VideoNode::openDescriptor(int flags)
{
    // The descriptor comes from QueueReadiness, so poll can watch it. Its open flags are kept to
    // decide later whether a dequeue may block.
    int fd = readiness_.newDescriptor();
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    openFlags_[fd] = flags;
    return fd;
}

void VideoNode::release(int fd)
{
    Lock lock(mutex_);
    openFlags_.erase(fd);
    // Closing any other descriptor only forgets its flags; the queue stays with its owner.
    if (fd != queueOwner_)
        return;
    // Closing the queue's owner stops streaming and frees its buffers.
    stopStreaming(lock);
    // stopStreaming has joined the frame thread by now, so no capture is still writing into a
    // buffer being freed.
    freeBuffers();
    queueOwner_ = -1;
}

void VideoNode::shutdown()
{
    Lock lock(mutex_);
    // shutDown_ keeps streamOn from starting another frame thread, ends frameLoop and ends
    // blocking waits in waitForCompletedBuffer.
    shutDown_ = true;
    stopStreaming(lock);
}

void VideoNode::disconnect()
{
    // The handler is copied under the lock but run without it, so it may call locking members. The
    // node leaves through SimulatedNode::disconnect before streaming stops.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = disconnectHandler_;
    }
    if (handler)
        handler();
    SimulatedNode::disconnect();
    Lock lock(mutex_);
    stopStreaming(lock);
}

// Finds the buffer whose advertised offset equals the requested one and maps its memfd from 0, so
// the user sees the pages the node writes. An unknown offset, a zero length or a length beyond the
// unrounded buffer size fails with EINVAL.
void *VideoNode::mmap(int, std::size_t length, int protection, int flags, off_t offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &buffer : buffers_) {
        if (buffer->offset() != static_cast<uint64_t>(offset))
            continue;
        if (length == 0 || length > buffer->length()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return ::mmap(nullptr, length, protection, flags, buffer->memory(), 0);
    }
    errno = EINVAL;
    return MAP_FAILED;
}

int VideoNode::handleIoctl(int fd, unsigned long request, void *argument)
{
    // Each known request runs under the mutex. Dequeue and stream-off receive the lock itself
    // because they may wait or join with it released.
    Lock lock(mutex_);
    switch (request) {
    case VIDIOC_QUERYCAP:
        return queryCapabilities(*static_cast<v4l2_capability *>(argument));
    case VIDIOC_ENUM_FMT:
        return enumerateFormat(*static_cast<v4l2_fmtdesc *>(argument));
    case VIDIOC_G_FMT:
        return getFormat(*static_cast<v4l2_format *>(argument));
    case VIDIOC_TRY_FMT:
        return tryFormat(*static_cast<v4l2_format *>(argument));
    case VIDIOC_S_FMT:
        return setFormat(*static_cast<v4l2_format *>(argument));
    case VIDIOC_ENUM_FRAMESIZES:
        return enumerateFrameSizes(*static_cast<v4l2_frmsizeenum *>(argument));
    case VIDIOC_QUERYCTRL:
        return queryControl(*static_cast<v4l2_queryctrl *>(argument));
    case VIDIOC_G_CTRL:
        return getControl(*static_cast<v4l2_control *>(argument));
    case VIDIOC_S_CTRL:
        return setControl(*static_cast<v4l2_control *>(argument));
    case VIDIOC_REQBUFS:
        return requestBuffers(fd, *static_cast<v4l2_requestbuffers *>(argument));
    case VIDIOC_QUERYBUF:
        return queryBuffer(*static_cast<v4l2_buffer *>(argument));
    case VIDIOC_QBUF:
        return queueBuffer(*static_cast<v4l2_buffer *>(argument));
    case VIDIOC_DQBUF:
        return dequeueBuffer(fd, *static_cast<v4l2_buffer *>(argument), lock);
    case VIDIOC_STREAMON:
        return streamOn(fd, *static_cast<const int *>(argument));
    case VIDIOC_STREAMOFF:
        return streamOff(*static_cast<const int *>(argument), lock);
    case VIDIOC_EXPBUF:
        return exportBuffer(*static_cast<v4l2_exportbuffer *>(argument));
    default:
        break;
    }
    // The companion runs without this node's mutex held. A request with no companion to take it
    // gives ENOTTY.
    lock.unlock();
    if (companion_)
        return companion_->ioctl(fd, request, argument);
    return fail(ENOTTY);
}

// A type is accepted only when the node's own capabilities include the matching capture
// capability; every other type is refused.
bool VideoNode::acceptsType(uint32_t type) const
{
    if (type == V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return (config_.capabilities & V4L2_CAP_VIDEO_CAPTURE) != 0;
    if (type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
        return (config_.capabilities & V4L2_CAP_VIDEO_CAPTURE_MPLANE) != 0;
    return false;
}

int VideoNode::queryCapabilities(v4l2_capability &capability) const
{
    std::memset(&capability, 0, sizeof(capability));
    platform::SetKernelText(capability.driver, config_.driver);
    platform::SetKernelText(capability.card, config_.card);
    platform::SetKernelText(capability.bus_info, config_.busInfo);
    capability.version = KERNEL_VERSION(6, 1, 0);
    capability.capabilities = config_.capabilities | config_.otherNodesCapabilities | V4L2_CAP_DEVICE_CAPS;
    capability.device_caps = config_.capabilities;
    return 0;
}

int VideoNode::enumerateFormat(v4l2_fmtdesc &description) const
{
    if (!acceptsType(description.type) || description.index >= config_.pixelFormats.size())
        return fail(EINVAL);
    // Index and type are saved before the record is cleared and then written back, so the caller's
    // query is echoed with the format filled in.
    uint32_t index = description.index;
    uint32_t type = description.type;
    std::memset(&description, 0, sizeof(description));
    description.index = index;
    description.type = type;
    description.pixelformat = config_.pixelFormats[index];
    platform::SetKernelText(description.description, "simulated format");
    return 0;
}

int VideoNode::getFormat(v4l2_format &format) const
{
    if (!acceptsType(format.type))
        return fail(EINVAL);
    // The stored format is valid; trying it again fills in the type's layout.
    reportFormat(format, format.type, format_);
    // The stored values go through the same clamping and LayoutOf computation that S_FMT used.
    return tryFormat(format);
}

// An unlisted pixel format falls back to the first listed one, and width and height are clamped to
// the stepwise range. With the default range, 1000x101 becomes 1000x100. The user's bytesPerLine
// goes to LayoutOf, which decides pitch and image size under the line rules.
int VideoNode::tryFormat(v4l2_format &format) const
{
    if (!acceptsType(format.type))
        return fail(EINVAL);
    const NodeFormat requested = requestedFormat(format);
    uint32_t fourcc = requested.pixelFormat;

    const auto &formats = config_.pixelFormats;
    if (std::find(formats.begin(), formats.end(), fourcc) == formats.end())
        fourcc = formats.front();
    const FrameSizeRange &sizes = config_.frameSizes;
    uint32_t width = clampToStep(requested.width, sizes.minWidth, sizes.maxWidth, sizes.widthStep);
    uint32_t height = clampToStep(requested.height, sizes.minHeight, sizes.maxHeight, sizes.heightStep);
    ImageLayout layout = LayoutOf(fourcc, width, height, config_.lineRules, requested.bytesPerLine);

    reportFormat(format, format.type, {width, height, fourcc, layout.bytesPerLine, layout.imageSize});
    return 0;
}

int VideoNode::setFormat(v4l2_format &format)
{
    // Each buffer was sized for the current image, so the format is locked while any buffers
    // exist; REQBUFS with count 0 frees them.
    if (!buffers_.empty())
        return fail(EBUSY);
    if (tryFormat(format) != 0)
        return -1;
    // tryFormat has rewritten the record, so the adjusted values are stored, and layout_ is
    // recomputed from them.
    format_ = requestedFormat(format);
    layout_ = LayoutOf(format_.pixelFormat, format_.width, format_.height, config_.lineRules, format_.bytesPerLine);
    return 0;
}

int VideoNode::enumerateFrameSizes(v4l2_frmsizeenum &size) const
{
    const auto &formats = config_.pixelFormats;
    // All listed formats share one stepwise range, so only index 0 exists. Any other index, or an
    // unlisted format, answers EINVAL.
    if (size.index != 0 || std::find(formats.begin(), formats.end(), size.pixel_format) == formats.end())
        return fail(EINVAL);
    const FrameSizeRange &sizes = config_.frameSizes;
    size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
    size.stepwise = {sizes.minWidth,  sizes.maxWidth,  sizes.widthStep,
                     sizes.minHeight, sizes.maxHeight, sizes.heightStep};
    return 0;
}

const ControlSpec *VideoNode::findControl(uint32_t id) const
{
    for (const ControlSpec &control : config_.controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

int VideoNode::queryControl(v4l2_queryctrl &query) const
{
    const ControlSpec *found = nullptr;
    // With NEXT_CTRL, the flag bits are masked off and the first control with a larger id is
    // returned, which relies on controls in ascending id order. Id 0 with the flag yields the
    // first control; without the flag, the id must match exactly.
    if (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) {
        uint32_t after = query.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const ControlSpec &control : config_.controls) {
            if (control.id > after) {
                found = &control;
                break;
            }
        }
    } else {
        found = findControl(query.id);
    }
    if (found == nullptr)
        return fail(EINVAL);
    std::memset(&query, 0, sizeof(query));
    query.id = found->id;
    query.type = found->type;
    platform::SetKernelText(query.name, found->name);
    query.minimum = found->minimum;
    query.maximum = found->maximum;
    query.step = found->step;
    query.default_value = found->defaultValue;
    query.flags = found->flags;
    return 0;
}

int VideoNode::getControl(v4l2_control &control) const
{
    // controlValues_ holds every configured control from construction, so a disabled control still
    // reads its value.
    auto found = controlValues_.find(control.id);
    if (found == controlValues_.end())
        return fail(EINVAL);
    control.value = found->second;
    return 0;
}

int VideoNode::setControl(const v4l2_control &control)
{
    const ControlSpec *spec = findControl(control.id);
    if (spec == nullptr || (spec->flags & V4L2_CTRL_FLAG_DISABLED))
        return fail(EINVAL);
    // Only minimum and maximum are checked: with range 0 to 10, 11 fails with ERANGE and 3 is
    // stored as given.
    if (control.value < spec->minimum || control.value > spec->maximum)
        return fail(ERANGE);
    controlValues_[control.id] = control.value;
    return 0;
}

int VideoNode::requestBuffers(int fd, v4l2_requestbuffers &request)
{
    // Only MMAP memory of an accepted type is allowed. Another descriptor's queue or a streaming
    // queue gives EBUSY.
    if (!acceptsType(request.type) || request.memory != V4L2_MEMORY_MMAP)
        return fail(EINVAL);
    if (queueOwner_ >= 0 && queueOwner_ != fd)
        return fail(EBUSY);
    if (streaming_)
        return fail(EBUSY);
    // Existing buffers are always freed first, so a new request replaces them; count 0 also gives
    // up ownership.
    freeBuffers();
    std::memset(request.reserved, 0, sizeof(request.reserved));
    request.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    if (request.count == 0) {
        queueOwner_ = -1;
        return 0;
    }
    // The count is capped at maxBuffers and written back. Each buffer is sized for the current
    // image; if any allocation throws, all are freed and the call fails with ENOMEM.
    request.count = std::min(request.count, config_.maxBuffers);
    try {
        for (uint32_t index = 0; index < request.count; ++index)
            buffers_.push_back(std::make_unique<Buffer>(index, format_.imageSize));
    } catch (const std::system_error &) {
        freeBuffers();
        return fail(ENOMEM);
    }
    // This descriptor now owns the queue: only it may start streaming, and closing it frees the
    // buffers.
    queueOwner_ = fd;
    queueType_ = request.type;
    return 0;
}

void VideoNode::fillBufferRecord(const Buffer &buffer, v4l2_buffer &record) const
{
    v4l2_plane *planes = record.m.planes;
    record.index = buffer.index();
    record.type = queueType_;
    record.memory = V4L2_MEMORY_MMAP;
    record.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // Queued and Filling both read as QUEUED, because the user has handed the buffer over and not
    // yet got it back.
    if (buffer.state == BufferState::Queued || buffer.state == BufferState::Filling)
        record.flags |= V4L2_BUF_FLAG_QUEUED;
    if (buffer.state == BufferState::Done)
        record.flags |= V4L2_BUF_FLAG_DONE;
    if (buffer.erroneous)
        record.flags |= V4L2_BUF_FLAG_ERROR;
    record.field = V4L2_FIELD_NONE;
    record.timestamp = buffer.timestamp;
    record.sequence = buffer.sequence;
    if (isMultiPlanar(queueType_)) {
        record.length = 1;
        // Only the first plane entry is written; every caller has checked that the array is
        // non-null and that length is at least 1.
        std::memset(planes, 0, sizeof(*planes));
        planes[0].bytesused = buffer.bytesUsed;
        planes[0].length = static_cast<uint32_t>(buffer.length());
        planes[0].m.mem_offset = buffer.offset();
    } else {
        record.bytesused = buffer.bytesUsed;
        record.length = static_cast<uint32_t>(buffer.length());
        record.m.offset = buffer.offset();
    }
}

int VideoNode::queryBuffer(v4l2_buffer &record) const
{
    if (record.type != queueType_ || record.index >= buffers_.size())
        return fail(EINVAL);
    if (isMultiPlanar(queueType_) && (record.m.planes == nullptr || record.length < 1))
        return fail(EINVAL);
    fillBufferRecord(*buffers_[record.index], record);
    return 0;
}

int VideoNode::queueBuffer(v4l2_buffer &record)
{
    if (record.type != queueType_ || record.memory != V4L2_MEMORY_MMAP || record.index >= buffers_.size())
        return fail(EINVAL);
    if (isMultiPlanar(queueType_) && (record.m.planes == nullptr || record.length < 1))
        return fail(EINVAL);
    Buffer &buffer = *buffers_[record.index];
    // Only a buffer the user holds can be queued, so queuing one twice fails with EINVAL. It joins
    // the back of incoming_, and captureFrame fills buffers in queue order.
    if (buffer.state != BufferState::Dequeued)
        return fail(EINVAL);
    buffer.state = BufferState::Queued;
    incoming_.push_back(buffer.index());
    fillBufferRecord(buffer, record);
    return 0;
}

int VideoNode::dequeueBuffer(int fd, v4l2_buffer &record, Lock &lock)
{
    if (record.type != queueType_ || record.memory != V4L2_MEMORY_MMAP || buffers_.empty())
        return fail(EINVAL);
    if (isMultiPlanar(queueType_) && (record.m.planes == nullptr || record.length < 1))
        return fail(EINVAL);
    // Like videobuf2: a queue that does not stream has nothing to wait for,
    // whether or not the descriptor blocks.
    if (!streaming_)
        return fail(isConnected() ? EINVAL : ENODEV);
    // A done buffer whose completion time lies ahead is not yet there. A nonblocking descriptor
    // gets EAGAIN; a blocking one waits, and if the wait ended through a stop or shutdown, the
    // call fails.
    if (!completedBufferWaits()) {
        // A descriptor with no recorded flags counts as blocking.
        auto flags = openFlags_.find(fd);
        if (flags != openFlags_.end() && (flags->second & O_NONBLOCK))
            return fail(EAGAIN);
        waitForCompletedBuffer(lock);
        if (!completedBufferWaits())
            return fail(isConnected() ? EINVAL : ENODEV);
    }
    // done_ is in completion order, so the oldest completed buffer comes out first.
    Buffer &buffer = *buffers_[done_.front()];
    done_.pop_front();
    buffer.state = BufferState::Dequeued;
    fillBufferRecord(buffer, record);
    // Readiness follows the next buffer: with none left the signal is cleared; if the next buffer
    // is not yet due, the signal is rearmed for its completion; if it is already due, the signal
    // stays.
    if (done_.empty())
        clearOwnerSignal();
    else if (!completedBufferWaits())
        readiness_.signalAt(buffers_[done_.front()]->completion);
    return 0;
}

bool VideoNode::completedBufferWaits() const
{
    // Looks only at the front of done_, the oldest completed buffer.
    return !done_.empty() && notLater(buffers_[done_.front()]->completion, monotonicNow());
}

void VideoNode::waitForCompletedBuffer(Lock &lock)
{
    // With nothing done, it waits for a notify from captureFrame or a stop. With a buffer done but
    // not due, it sleeps until that buffer's completion. The caller checks why the loop ended.
    while (streaming_ && !shutDown_ && !completedBufferWaits()) {
        if (done_.empty())
            frameReady_.wait(lock);
        else
            frameReady_.wait_until(lock, steadyTimeOf(buffers_[done_.front()]->completion));
    }
}

int VideoNode::streamOn(int fd, const int &type)
{
    // Needs buffers of the queue's type; only the owner may start, and a second start is a no-op.
    if (buffers_.empty() || static_cast<uint32_t>(type) != queueType_)
        return fail(EINVAL);
    if (fd != queueOwner_)
        return fail(EBUSY);
    if (streaming_)
        return 0;
    streaming_ = true;
    readiness_.stream(fd);
    // Each start restarts sequence numbers, and the new generation makes any older frame thread
    // stale. A thread starts only for a positive rate on a node not shut down.
    sequence_ = 0;
    uint64_t generation = ++generation_;
    if (framesPerSecond_ > 0 && !shutDown_)
        frameThread_ = std::thread([this, generation] { frameLoop(generation); });
    return 0;
}

int VideoNode::streamOff(const int &type, Lock &lock)
{
    // Any accepted type stops the queue, from any descriptor, even when it is not streaming.
    if (!acceptsType(static_cast<uint32_t>(type)))
        return fail(EINVAL);
    stopStreaming(lock);
    return 0;
}

int VideoNode::exportBuffer(v4l2_exportbuffer &request) const
{
    if (!acceptsType(request.type) || request.index >= buffers_.size() || request.plane != 0)
        return fail(EINVAL);
    // Like the kernel, the export is close-on-exec only when asked to be.
    int command = (request.flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD;
    // A duplicate of the memfd shares its memory and stays open after the node frees the buffer.
    // On failure, fcntl's errno is left as is.
    int fd = ::fcntl(buffers_[request.index]->memory(), command, 0);
    if (fd < 0)
        return -1;
    request.fd = fd;
    return 0;
}

void VideoNode::stopStreaming(Lock &lock)
{
    // The new generation makes the frame thread and any capture between its unlock and relock give
    // up. Buffers return to Dequeued and both queues empty, so buffers queued before the stop must
    // be queued again.
    streaming_ = false;
    ++generation_;
    for (auto &buffer : buffers_)
        buffer->state = BufferState::Dequeued;
    incoming_.clear();
    done_.clear();
    stopOwnerDescriptor();
    frameReady_.notify_all();
    stateChanged_.notify_all();
    // The thread is moved out before unlocking, so a concurrent stop finds nothing to join. The
    // lock is dropped for the join because the thread needs the mutex to see the stop.
    std::thread frameThread = std::move(frameThread_);
    if (frameThread.joinable()) {
        lock.unlock();
        frameThread.join();
        lock.lock();
    }
}

void VideoNode::freeBuffers()
{
    // Both index queues are emptied and the owner's signal cleared before the buffers they refer
    // to are destroyed.
    incoming_.clear();
    done_.clear();
    clearOwnerSignal();
    buffers_.clear();
}

void VideoNode::clearOwnerSignal() const
{
    readiness_.clear();
}

void VideoNode::stopOwnerDescriptor() const
{
    if (queueOwner_ >= 0)
        readiness_.stop(queueOwner_);
}

bool VideoNode::captureFrame(Lock &lock, std::chrono::microseconds completionDelay)
{
    if (!streaming_)
        return false;
    if (frameGate_ && !frameGate_())
        return false; // no frame arrives
    // The counter advances for every frame the gate lets through. With dropEvery 3, the 3rd, 6th
    // and 9th such frames are lost.
    uint32_t sequence = sequence_++;
    uint32_t ordinal = sequence + 1;
    if (faults_.dropEvery != 0 && ordinal % faults_.dropEvery == 0)
        return false;
    if (incoming_.empty())
        return false; // no buffer: the frame is lost, as on hardware
    Buffer &buffer = *buffers_[incoming_.front()];
    incoming_.pop_front();
    buffer.state = BufferState::Filling;
    // delivered_ + 1 is the count this frame reaches if it completes, so with errorEvery 2 the
    // second, fourth and later even delivered frames carry the error flag.
    bool erroneous = faults_.errorEvery != 0 && (delivered_ + 1) % faults_.errorEvery == 0;
    // Everything the write needs is copied under the lock, so the write itself runs unlocked.
    const ImageLayout layout = layout_;
    const FrameFormat format{format_.width, format_.height, format_.pixelFormat};
    const Scene scene = sceneSource_ ? sceneSource_() : Scene::Camera();
    const uint32_t truncateTo = faults_.truncateFramesTo;
    uint64_t generation = generation_;

    // Stopping the stream waits for this thread, so the buffer outlives the write.
    lock.unlock();
    if (config_.storesYuv420LineInterleaved && format.fourcc == V4L2_PIX_FMT_NV12)
        buffer.fillLineInterleavedYuv420(sequence, format, scene, layout, erroneous);
    else
        buffer.fill(sequence, format, scene, layout, erroneous);
    // Truncation only lowers bytesUsed; the image was written in full.
    if (truncateTo != 0)
        buffer.bytesUsed = std::min(buffer.bytesUsed, truncateTo);
    lock.lock();
    // If a stop, and perhaps a restart, came during the write, the buffer is the user's again and
    // must not be marked Done.
    if (generation != generation_ || buffer.state != BufferState::Filling)
        return false; // the stream stopped meanwhile
    buffer.state = BufferState::Done;
    buffer.completeAt(monotonicNowPlus(completionDelay));
    // An earlier buffer still completing has the timer already.
    if (done_.empty())
        readiness_.signalAt(buffer.completion);
    done_.push_back(buffer.index());
    ++delivered_;
    // Wakes dequeues blocked with nothing done; they then sleep until the completion time.
    frameReady_.notify_all();
    return true;
}

bool VideoNode::emitFrame()
{
    Lock lock(mutex_);
    // No completion delay, so the buffer is due at once. Reaching disconnectAfter disconnects the
    // node outside the lock, because disconnect takes the lock and runs the handler.
    bool delivered = captureFrame(lock, std::chrono::microseconds::zero());
    bool gone = faults_.disconnectAfter && delivered_ >= *faults_.disconnectAfter;
    lock.unlock();
    if (gone)
        disconnect();
    return delivered;
}

void VideoNode::frameLoop(uint64_t generation)
{
    using Clock = std::chrono::steady_clock;
    Lock lock(mutex_);
    // The period is fixed once from the rate: 30 frames per second gives about 33.3 ms.
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond_));
    auto stopped = [&] { return !streaming_ || generation_ != generation || shutDown_; };
    for (auto next = Clock::now() + period; !stopped();) {
        // wait_until returns the predicate's value, so true means a stop, a shutdown or a newer
        // generation ended the wait early.
        if (stateChanged_.wait_until(lock, next, stopped))
            return;
        captureFrame(lock, config_.frameCompletionDelay);
        // On reaching disconnectAfter, the loop leaves to disconnect the device itself below.
        if (faults_.disconnectAfter && delivered_ >= *faults_.disconnectAfter)
            break;
        // A source that falls behind loses the ticks it missed.
        next = std::max(next + period, Clock::now());
    }
    // A stop that arrived during the last capture wins, and the node stays connected.
    if (stopped())
        return;
    // The device disappears by itself. This thread cannot join itself, so it
    // ends streaming here and leaves joining to whoever stops the node. The
    // node leaves the file system first, and is gone before its owner is
    // woken, so that no dequeue still succeeds and consumes the wake-up;
    // until it is gone, a dequeue finds the stream still on.
    std::function<void()> handler = disconnectHandler_;
    lock.unlock();
    if (handler)
        handler();
    lock.lock();
    SimulatedNode::disconnect();
    streaming_ = false;
    // The new generation also discards a capture from emitFrame that is still in flight.
    ++generation_;
    stopOwnerDescriptor();
    // Wakes blocked dequeues, which find streaming off and fail.
    frameReady_.notify_all();
}

} // namespace sim
