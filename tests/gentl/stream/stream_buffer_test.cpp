#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gentl/framework/stream/default_stream_buffer.h"

namespace {

struct Reply {
    int32_t status;
    int32_t type;
    size_t size;
    uint64_t value;
};

constexpr int32_t kUntouchedType = 77;
constexpr size_t kUntouchedSize = 99;

Reply Ask(IStreamBuffer &buffer, int32_t command, size_t bufferSize = 8)
{
    Reply reply{0, kUntouchedType, bufferSize, 0};
    reply.status = buffer.GetInfo(command, &reply.type, &reply.value, &reply.size);
    return reply;
}

Reply AskPart(IStreamBuffer &buffer, uint32_t part, int32_t command)
{
    Reply reply{0, kUntouchedType, 8, 0};
    reply.status = buffer.GetPartInfo(part, command, &reply.type, &reply.value, &reply.size);
    return reply;
}

class StreamBufferTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(buffer_.Open(4096, memory_, &private_), GC_ERR_SUCCESS); }

    uint8_t memory_[4096];
    int private_ = 0;
    CDefaultStreamBuffer buffer_{3, reinterpret_cast<void *>(0x20)};
};

TEST_F(StreamBufferTest, DataQueriesWaitForAnAcquisition)
{
    for (int32_t command : {BUFFER_INFO_TIMESTAMP, BUFFER_INFO_FRAMEID, BUFFER_INFO_DELIVERED_IMAGEHEIGHT,
                            BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE})
        EXPECT_EQ(Ask(buffer_, command).status, GC_ERR_NOT_AVAILABLE) << command;

    buffer_.Frame().newData = true;
    buffer_.Frame().timestamp = 123456;
    buffer_.Frame().frameID = 42;
    const Reply timestamp = Ask(buffer_, BUFFER_INFO_TIMESTAMP);
    EXPECT_EQ(timestamp.status, GC_ERR_SUCCESS);
    EXPECT_EQ(timestamp.type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(timestamp.value, 123456u);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_FRAMEID).value, 42u);
}

TEST_F(StreamBufferTest, RepliesFollowTheSizeProtocol)
{
    Reply sizeQuery{0, 0, 0, 0};
    sizeQuery.status = buffer_.GetInfo(BUFFER_INFO_SIZE, &sizeQuery.type, nullptr, &sizeQuery.size);
    EXPECT_EQ(sizeQuery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(sizeQuery.type, INFO_DATATYPE_SIZET);
    EXPECT_EQ(sizeQuery.size, 8u);

    const Reply shortBuffer = Ask(buffer_, BUFFER_INFO_SIZE, 4);
    EXPECT_EQ(shortBuffer.status, GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(shortBuffer.size, 4u);

    const Reply size = Ask(buffer_, BUFFER_INFO_SIZE);
    EXPECT_EQ(size.value, 4096u);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_BASE).value, reinterpret_cast<uintptr_t>(memory_));
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_USER_PTR).value, reinterpret_cast<uintptr_t>(&private_));
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_USER_PTR).type, INFO_DATATYPE_PTR);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_WIDTH).value, 1u);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_IMAGEPRESENT).value & 0xFF, 1u);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_PIXEL_ENDIANNESS).type, INFO_DATATYPE_INT32);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE).type, INFO_DATATYPE_UINT32);

    // An error-free buffer's error text is the empty text.
    Reply text{0, 0, 0, 0};
    text.status = buffer_.GetInfo(BUFFER_INFO_VELTRA_XAPI_ERROR_MSG, &text.type, nullptr, &text.size);
    EXPECT_EQ(text.type, INFO_DATATYPE_STRING);
    EXPECT_EQ(text.size, 1u);
    buffer_.SetError(7, "frame lost");
    char message[32] = {};
    size_t messageSize = sizeof message;
    EXPECT_EQ(buffer_.GetInfo(BUFFER_INFO_VELTRA_XAPI_ERROR_MSG, &text.type, message, &messageSize), GC_ERR_SUCCESS);
    EXPECT_STREQ(message, "frame lost");
    EXPECT_EQ(messageSize, 11u);
}

TEST_F(StreamBufferTest, UnknownCommandsAnswerNotImplemented)
{
    for (int32_t command : {BUFFER_INFO_TIMESTAMP_NS, BUFFER_INFO_DATA_LARGER_THAN_BUFFER}) {
        Reply reply{0, kUntouchedType, kUntouchedSize, 0};
        reply.status = buffer_.GetInfo(command, &reply.type, &reply.value, &reply.size);
        EXPECT_EQ(reply.status, GC_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(reply.type, kUntouchedType);
        EXPECT_EQ(reply.size, kUntouchedSize);
    }
    const Reply unknown = Ask(buffer_, 999);
    EXPECT_EQ(unknown.status, GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(unknown.type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(unknown.size, 0u);
}

TEST_F(StreamBufferTest, MultiPartBuffersHaveNoSingleImageGeometry)
{
    buffer_.Frame().newData = true;
    buffer_.Frame().payloadType = PAYLOAD_TYPE_MULTI_PART;
    buffer_.Frame().yPadding = 12;
    for (int32_t command :
         {BUFFER_INFO_WIDTH, BUFFER_INFO_HEIGHT, BUFFER_INFO_XOFFSET, BUFFER_INFO_YOFFSET, BUFFER_INFO_XPADDING,
          BUFFER_INFO_PIXELFORMAT, BUFFER_INFO_PIXELFORMAT_NAMESPACE, BUFFER_INFO_DELIVERED_IMAGEHEIGHT})
        EXPECT_EQ(Ask(buffer_, command).status, GC_ERR_NO_DATA) << command;
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_YPADDING).value, 12u);
    EXPECT_EQ(Ask(buffer_, BUFFER_INFO_PAYLOADTYPE).value, uint64_t{PAYLOAD_TYPE_MULTI_PART});
}

TEST_F(StreamBufferTest, SinglePartBuffersAnswerNoDataForParts)
{
    uint32_t parts = 99;
    EXPECT_EQ(buffer_.GetNumParts(&parts), GC_ERR_NO_DATA);
    EXPECT_EQ(parts, 99u);
    EXPECT_EQ(AskPart(buffer_, 0, BUFFER_PART_INFO_DATA_SIZE).status, GC_ERR_NO_DATA);
}

TEST_F(StreamBufferTest, PartsAreAnsweredWithinTheirCount)
{
    auto &frame = buffer_.Frame();
    frame.partCount = 2;
    frame.parts[1].dataSize = 2048;
    frame.parts[1].width = 32;
    frame.parts[1].dataType = PART_DATATYPE_2D_IMAGE;
    uint32_t parts = 0;
    EXPECT_EQ(buffer_.GetNumParts(&parts), GC_ERR_SUCCESS);
    EXPECT_EQ(parts, 2u);

    const Reply dataSize = AskPart(buffer_, 1, BUFFER_PART_INFO_DATA_SIZE);
    EXPECT_EQ(dataSize.type, INFO_DATATYPE_SIZET);
    EXPECT_EQ(dataSize.value, 2048u);
    EXPECT_EQ(AskPart(buffer_, 1, BUFFER_PART_INFO_WIDTH).value, 32u);
    EXPECT_EQ(AskPart(buffer_, 1, BUFFER_PART_INFO_DATA_TYPE).type, INFO_DATATYPE_INT32);
    EXPECT_EQ(AskPart(buffer_, 0, BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE).value,
              uint64_t{PIXELFORMAT_NAMESPACE_PFNC_32BIT});
    EXPECT_EQ(AskPart(buffer_, 2, BUFFER_PART_INFO_DATA_SIZE).status, GC_ERR_INVALID_INDEX);

    const Reply unknown = AskPart(buffer_, 0, BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT);
    EXPECT_EQ(unknown.status, GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(unknown.type, kUntouchedType);
}

TEST(StreamBufferMemory, OwnMemoryIsAllocatedAndFreed)
{
    CDefaultStreamBuffer buffer(0, nullptr);
    ASSERT_EQ(buffer.Open(1024, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_TRUE(buffer.IsProducerAllocated());
    ASSERT_NE(buffer.GetBase(), nullptr);
    std::memset(buffer.GetBase(), 0xAB, 1024);
    buffer.Frame().newData = true;
    buffer.Close();
    EXPECT_FALSE(buffer.IsProducerAllocated());
    EXPECT_EQ(buffer.GetBase(), nullptr);
    EXPECT_FALSE(buffer.Frame().newData);
    // Opened again over another allocation, then destroyed while open.
    ASSERT_EQ(buffer.Open(16, nullptr, nullptr), GC_ERR_SUCCESS);
}

TEST(StreamBufferMemory, HasNoPortAndNoEvents)
{
    CDefaultStreamBuffer buffer(0, nullptr);
    uint32_t count = 0;
    size_t size = 4;
    EXPECT_EQ(buffer.GetNumPortURLs(&count), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer.ReadPort(0, &count, &size), GC_ERR_NOT_IMPLEMENTED);
    void *event = nullptr;
    EXPECT_EQ(buffer.RegisterEvent(EVENT_NEW_BUFFER, &event), GC_ERR_NOT_IMPLEMENTED);
    SINGLE_CHUNK_DATA chunk;
    size_t chunks = 1;
    EXPECT_EQ(buffer.GetChunkData(&chunk, &chunks), GC_ERR_NOT_IMPLEMENTED);
}

} // namespace
