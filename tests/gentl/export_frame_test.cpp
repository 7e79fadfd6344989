#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "gentl/export_frame.h"
#include "gentl/gentl_api.h"

namespace {

using namespace gentl;

struct LastErrorReply {
    GC_ERROR code;
    std::string text;
};

LastErrorReply ReadLastError()
{
    LastErrorReply reply{12345, ""};
    char text[128] = {};
    size_t size = sizeof text;
    EXPECT_EQ(GCGetLastError(&reply.code, text, &size), GC_ERR_SUCCESS);
    reply.text = text;
    return reply;
}

// The library initialised for each test, closed afterwards.
class ExportFrame : public testing::Test {
protected:
    void SetUp() override { GCInitLib(); }
    void TearDown() override { GCCloseLib(); }
};

TEST_F(ExportFrame, ExceptionsBecomeUnspecifiedErrors)
{
    EXPECT_EQ(CallGuarded([]() -> GC_ERROR { throw std::runtime_error("device vanished"); }), GC_ERR_ERROR);
    EXPECT_EQ(ReadLastError().code, GC_ERR_ERROR);

    SetLastErrorCode(GC_ERR_SUCCESS);
    EXPECT_EQ(CallGuarded([]() -> GC_ERROR { throw 42; }), GC_ERR_ERROR);
    EXPECT_EQ(ReadLastError().code, GC_ERR_ERROR);

    EXPECT_EQ(CallGuarded([] { return GC_ERR_TIMEOUT; }), GC_ERR_TIMEOUT);
}

TEST_F(ExportFrame, ModuleStatusRecordsOnlyFailures)
{
    SetLastErrorCode(GC_ERR_SUCCESS);
    EXPECT_EQ(ModuleStatus(3), 3);
    EXPECT_EQ(ReadLastError().code, GC_ERR_SUCCESS);
    EXPECT_EQ(ModuleStatus(GC_ERR_INVALID_INDEX), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_INDEX);

    SetLastError(GC_ERR_NOT_AVAILABLE, "stream is not acquiring");
    EXPECT_EQ(ModuleStatus(GC_ERR_CUSTOM_SEE_LAST_ERROR), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    const LastErrorReply reply = ReadLastError();
    EXPECT_EQ(reply.code, GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(reply.text, "stream is not acquiring");
}

TEST_F(ExportFrame, SecondInitialisationIsRefusedAndRecorded)
{
    EXPECT_EQ(GCInitLib(), GC_ERR_RESOURCE_IN_USE);
    const LastErrorReply reply = ReadLastError();
    EXPECT_EQ(reply.code, GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(reply.text, "Requested resource is already in use");
}

TEST_F(ExportFrame, GetLastErrorRefusesMissingPointersWithoutRecording)
{
    SetLastErrorCode(GC_ERR_INVALID_ID);
    GC_ERROR code = 0;
    size_t size = 0;
    EXPECT_EQ(GCGetLastError(nullptr, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GCGetLastError(&code, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_ID);
}

TEST_F(ExportFrame, ExportsRecordTheirFailureOnlyWhenInitialised)
{
    EXPECT_EQ(DSStartAcquisition(nullptr, 0, 1), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_HANDLE);

    ASSERT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    SetLastErrorCode(GC_ERR_INVALID_ID);
    EXPECT_EQ(DSStartAcquisition(nullptr, 0, 1), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_ID);
}

TEST(GenTLRecords, AreBytePacked)
{
    EXPECT_EQ(sizeof(PORT_REGISTER_STACK_ENTRY), 8 + sizeof(void *) + sizeof(size_t));
    EXPECT_EQ(sizeof(SINGLE_CHUNK_DATA), 8 + sizeof(ptrdiff_t) + sizeof(size_t));
    EXPECT_EQ(sizeof(EVENT_NEW_BUFFER_DATA), 2 * sizeof(void *));
}

} // namespace
