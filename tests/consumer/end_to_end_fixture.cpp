#include "tests/consumer/end_to_end_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "sim/frame_pattern.h"
#include "tools/camera_frames.h"

namespace consumer_test {
namespace {

// Frames a second of the simulated capture nodes: faster than a consumer
// checking every byte takes them, so frames come as fast as it asks.
constexpr const char *kFrameRate = "2000";

std::string EnvironmentOr(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The bits of a pixel, from the PFNC code.
uint64_t BitsPerPixel(uint64_t pixelFormat)
{
    return (pixelFormat >> 16) & 0xFF;
}

// The value of the range nearest to `wanted` and not above it, unless that
// is below the minimum.
int64_t NearestBelow(const PortDocument::IntegerRange &range, int64_t wanted)
{
    const int64_t increment = std::max<int64_t>(range.increment, 1);
    const int64_t steps = std::max<int64_t>(wanted - range.minimum, 0) / increment;
    return std::min(range.maximum, range.minimum + steps * increment);
}

} // namespace

SimulatedBoardChoice EndToEndBoard()
{
    SimulatedBoardChoice board;
    board.profile = EnvironmentOr("VELTRA_SIM_BOARD", "imx8mp-isi");
    board.cameras = static_cast<unsigned>(std::stoul(EnvironmentOr("VELTRA_SIM_CAMERAS", "1")));
    board.frameRate = kFrameRate;
    return board;
}

ConsumerCamera::ConsumerCamera(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, std::string deviceID)
    : gentl_(gentl), id_(std::move(deviceID))
{
    Open(hIface);
}

ConsumerCamera::~ConsumerCamera()
{
    Close();
}

bool ConsumerCamera::Open(IF_HANDLE hIface)
{
    EXPECT_EQ(gentl_.IFOpenDevice(hIface, id_.c_str(), DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS) << id_;
    if (hDevice_ == nullptr)
        return false;
    EXPECT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
    features_ = std::make_unique<PortDocument>(gentl_, hRemote_);
    lastFrameID_ = 0;
    return hRemote_ != nullptr;
}

bool ConsumerCamera::Reopen(IF_HANDLE hIface)
{
    Close();
    return Open(hIface);
}

bool ConsumerCamera::Configure(uint32_t width, uint32_t height, const std::string &pixelFormat)
{
    // The format first, since the sizes' increments may follow it, and the
    // offsets back to 0, so that any size fits.
    if (!features_->Set("PixelFormat", pixelFormat) || !features_->Set("OffsetX", "0") ||
        !features_->Set("OffsetY", "0"))
        return false;
    for (const auto &[name, wanted] : {std::pair{"Width", width}, std::pair{"Height", height}}) {
        const int64_t value = NearestBelow(features_->RangeOf(name), wanted);
        if (!features_->Set(name, std::to_string(value)) || features_->IntegerValue(name) != value)
            return false;
    }
    // Offsets of a few increments inside the room the image leaves.
    for (const char *offset : {"OffsetX", "OffsetY"}) {
        const int64_t value = NearestBelow(features_->RangeOf(offset), 4 * features_->RangeOf(offset).increment);
        if (!features_->Set(offset, std::to_string(value)) || features_->IntegerValue(offset) != value)
            return false;
    }
    return features_->Value("PixelFormat") == pixelFormat;
}

ExpectedImage ConsumerCamera::Expected()
{
    ExpectedImage expected;
    expected.width = static_cast<uint32_t>(features_->IntegerValue("Width"));
    expected.height = static_cast<uint32_t>(features_->IntegerValue("Height"));
    expected.pixelFormat = static_cast<uint64_t>(features_->IntegerValue("PixelFormat"));
    expected.payloadSize = uint64_t{expected.width} * expected.height * BitsPerPixel(expected.pixelFormat) / 8;
    return expected;
}

bool ConsumerCamera::OpenStream(size_t count)
{
    EXPECT_EQ(gentl_.DevOpenDataStream(hDevice_, "Stream0", &hStream_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hNewBuffer_), GC_ERR_SUCCESS);
    lastFrameID_ = 0;
    const uint64_t payloadSize = StreamInfo(STREAM_INFO_PAYLOAD_SIZE);
    EXPECT_EQ(payloadSize, Expected().payloadSize);
    buffers_.assign(count, nullptr);
    for (BUFFER_HANDLE &buffer : buffers_) {
        EXPECT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, payloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
        if (!Requeue(buffer))
            return false;
    }
    return !testing::Test::HasFailure();
}

bool ConsumerCamera::Start()
{
    EXPECT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    acquiring_ = features_->Execute("AcquisitionStart");
    return acquiring_ && !testing::Test::HasFailure();
}

bool ConsumerCamera::Stop()
{
    acquiring_ = false;
    const bool stopped = features_->Execute("AcquisitionStop");
    EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    return stopped;
}

void ConsumerCamera::CloseStream()
{
    if (hStream_ == nullptr)
        return;
    if (acquiring_)
        Stop();
    EXPECT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 0u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    for (BUFFER_HANDLE buffer : buffers_)
        EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    hStream_ = nullptr;
    hNewBuffer_ = nullptr;
    buffers_.clear();
    queued_.clear();
}

void ConsumerCamera::Close()
{
    if (hDevice_ == nullptr)
        return;
    CloseStream();
    features_.reset();
    EXPECT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    hDevice_ = nullptr;
    hRemote_ = nullptr;
}

void ConsumerCamera::Forget()
{
    features_.reset();
    hDevice_ = nullptr;
    hRemote_ = nullptr;
    hStream_ = nullptr;
    hNewBuffer_ = nullptr;
    acquiring_ = false;
    buffers_.clear();
    queued_.clear();
}

Delivery ConsumerCamera::Receive(uint64_t timeout)
{
    EVENT_NEW_BUFFER_DATA record{};
    size_t size = sizeof record;
    Delivery delivery;
    delivery.status = gentl_.EventGetData(hNewBuffer_, &record, &size, timeout);
    delivery.buffer = record.BufferHandle;
    return delivery;
}

bool ConsumerCamera::Requeue(BUFFER_HANDLE buffer)
{
    const GC_ERROR status = gentl_.DSQueueBuffer(hStream_, buffer);
    EXPECT_EQ(status, GC_ERR_SUCCESS);
    if (status != GC_ERR_SUCCESS)
        return false;
    queued_.insert(buffer);
    return true;
}

uint64_t ConsumerCamera::ExpectFrame(const Delivery &delivery, const ExpectedImage &expected)
{
    EXPECT_EQ(delivery.status, GC_ERR_SUCCESS) << id_;
    if (delivery.status != GC_ERR_SUCCESS)
        return 0;
    const BUFFER_HANDLE buffer = delivery.buffer;
    EXPECT_EQ(queued_.erase(buffer), 1u) << "a buffer delivered that the consumer had not queued since";
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE), 0u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), expected.payloadSize);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_WIDTH), expected.width);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_HEIGHT), expected.height);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT), expected.pixelFormat);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT_NAMESPACE), uint64_t{PIXELFORMAT_NAMESPACE_PFNC_32BIT});

    const uint64_t frameID = BufferInfo(buffer, BUFFER_INFO_FRAMEID);
    EXPECT_GT(frameID, lastFrameID_) << "frame IDs rise";
    lastFrameID_ = frameID;
    // The node numbers the frames of a stream from 0, the producer from 1.
    // Where the node stores NV12 as the ISP sends it, line-interleaved, the
    // producer has converted it back: every board delivers the same image.
    const auto *image = reinterpret_cast<const uint8_t *>(BufferInfo(buffer, BUFFER_INFO_BASE));
    const sim::FrameFormat format =
        camera_frames::SimulatedFrameFormat(expected.width, expected.height, expected.pixelFormat);
    EXPECT_TRUE(
        image != nullptr && frameID != 0 &&
        sim::MatchesFrame(image, expected.payloadSize, format, static_cast<uint32_t>(frameID - 1), expected.scene))
        << "frame " << frameID << " does not hold what the camera sent; its number cells hold frame "
        << (image != nullptr ? sim::ReadFrameNumber(image, expected.payloadSize, format).value_or(~0u) : ~0u);
    return testing::Test::HasFailure() ? 0 : frameID;
}

void ConsumerCamera::ExpectFrames(size_t count, const ExpectedImage &expected)
{
    for (size_t frame = 0; frame < count && !testing::Test::HasFailure(); ++frame) {
        const Delivery delivery = Receive();
        ExpectFrame(delivery, expected);
        if (delivery.status == GC_ERR_SUCCESS)
            Requeue(delivery.buffer);
    }
}

uint64_t ConsumerCamera::StreamInfo(STREAM_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    const GC_ERROR status = gentl_.DSGetInfo(hStream_, command, &type, &value, &size);
    return status == GC_ERR_SUCCESS ? value : ~0ull;
}

uint64_t ConsumerCamera::BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    const GC_ERROR status = gentl_.DSGetBufferInfo(hStream_, buffer, command, &type, &value, &size);
    return status == GC_ERR_SUCCESS ? value : ~0ull;
}

void EndToEndTest::SetUp()
{
    OpenSystemTest::SetUp();
    hIface_ = OpenInterfaceWithDevices();
    uint32_t count = 0;
    ASSERT_EQ(gentl_.IFGetNumDevices(hIface_, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, EndToEndBoard().cameras);
    for (uint32_t index = 0; index < count; ++index) {
        deviceIDs_.push_back(
            QueryText([&](char *id, size_t *size) { return gentl_.IFGetDeviceID(hIface_, index, id, size); }));
    }
}

void EndToEndTest::TearDown()
{
    cameras_.clear();
    OpenSystemTest::TearDown();
}

void EndToEndTest::OpenCameras()
{
    for (const std::string &id : deviceIDs_) {
        cameras_.push_back(std::make_unique<ConsumerCamera>(gentl_, hIface_, id));
        EXPECT_TRUE(cameras_.back()->isOpen()) << id;
    }
}

} // namespace consumer_test
