#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gentl/gentl_api.h"
#include "gentl/last_error.h"

namespace {

struct Reply {
    int32_t status;
    int32_t code;
    size_t size;
    std::string text;
};

// GetLastErrorInfo into a buffer of `bufferSize` bytes (null buffer for -1).
Reply ReadLastError(long bufferSize)
{
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    Reply reply{};
    reply.code = 12345;
    reply.size = bufferSize < 0 ? 0 : static_cast<size_t>(bufferSize);
    reply.status = GetLastErrorInfo(&reply.code, bufferSize < 0 ? nullptr : buffer, &reply.size);
    reply.text = buffer;
    return reply;
}

class LastError : public testing::Test {
protected:
    void TearDown() override { ResetLastError(); }
};

TEST_F(LastError, SizeProtocolOfTheText)
{
    SetLastErrorCode(GC_ERR_INVALID_HANDLE);
    const std::string full = "Given handle does not support the operation";

    Reply reply = ReadLastError(100);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.code, -1006);
    EXPECT_EQ(reply.text, full);
    EXPECT_EQ(reply.size, 44u);

    reply = ReadLastError(-1);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.code, -1006);
    EXPECT_EQ(reply.size, 44u);

    reply = ReadLastError(44);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.text, full);

    reply = ReadLastError(10);
    EXPECT_EQ(reply.status, GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(reply.text, "Given han");
    EXPECT_EQ(reply.size, 44u);

    reply = ReadLastError(0);
    EXPECT_EQ(reply.status, GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(reply.text[0], '#');
    EXPECT_EQ(reply.size, 44u);
}

TEST_F(LastError, StoredTextSurvivesTheSeeLastErrorCode)
{
    EXPECT_EQ(SetLastError(GC_ERR_INVALID_BUFFER, "buffer 3 is too small"), GC_ERR_INVALID_BUFFER);
    EXPECT_EQ(SetLastErrorCode(GC_ERR_CUSTOM_SEE_LAST_ERROR), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    const Reply reply = ReadLastError(100);
    EXPECT_EQ(reply.code, -1013);
    EXPECT_EQ(reply.text, "buffer 3 is too small");
}

TEST_F(LastError, CodeWithoutTextReplacesAnEarlierText)
{
    SetLastError(GC_ERR_IO, "bus fault");
    SetLastErrorCode(GC_ERR_TIMEOUT);
    EXPECT_EQ(ReadLastError(100).text, "An operation's timeout time expired before it could be completed");
    SetLastError(GC_ERR_IO, "");
    EXPECT_EQ(ReadLastError(100).text, "");
}

TEST_F(LastError, PositiveAndProducerCodesUseTheirDescriptions)
{
    SetLastErrorCode(5);
    EXPECT_EQ(ReadLastError(100).text, "Invalid error code");
    SetLastErrorCode(-10007);
    EXPECT_EQ(ReadLastError(100).text, "Implementation specific error occurred");
}

TEST_F(LastError, ResetForgetsTheRecord)
{
    SetLastError(GC_ERR_ERROR, "something");
    ResetLastError();
    const Reply reply = ReadLastError(100);
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(reply.text, "No Error");
}

TEST_F(LastError, AllOnesPointersAreRefused)
{
    int32_t code = 0;
    size_t size = 10;
    auto *allOnesCode = reinterpret_cast<int32_t *>(~uintptr_t{0});
    auto *allOnesSize = reinterpret_cast<size_t *>(~uintptr_t{0});
    EXPECT_EQ(GetLastErrorInfo(allOnesCode, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GetLastErrorInfo(&code, nullptr, allOnesSize), GC_ERR_INVALID_PARAMETER);
}

TEST_F(LastError, EachThreadHasItsOwnRecord)
{
    SetLastError(GC_ERR_INVALID_ID, "main thread");
    Reply other{};
    Reply fresh{};
    std::thread failing([&] {
        SetLastErrorCode(GC_ERR_NO_DATA);
        other = ReadLastError(100);
    });
    failing.join();
    std::thread bystander([&] { fresh = ReadLastError(100); });
    bystander.join();

    EXPECT_EQ(other.code, -1008);
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.text, "No Error");
    const Reply own = ReadLastError(100);
    EXPECT_EQ(own.code, -1007);
    EXPECT_EQ(own.text, "main thread");
}

} // namespace
