#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_stream.h"
#include "gentl/framework/register_map.h"
#include "gentl/handle_table.h"

namespace {

class StreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        stream_->SetHandle(reinterpret_cast<void *>(0x7770));
        ASSERT_EQ(stream_->Open(), GC_ERR_SUCCESS);
    }
    void TearDown() override { stream_->Close(); }

    void *Announce(void *memory = nullptr, void *pPrivate = nullptr)
    {
        void *handle = nullptr;
        EXPECT_EQ(stream_->AnnounceBuffer(memory, 64, pPrivate, &handle), GC_ERR_SUCCESS);
        return handle;
    }

    uint64_t StreamInfo(int32_t command)
    {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        return ReadNumber(stream_->GetInfo(command, &type, &value, &size), &value, size);
    }

    uint64_t BufferInfo(void *handle, int32_t command, int32_t *status = nullptr)
    {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        const int32_t result = stream_->GetBufferInfo(handle, command, &type, &value, &size);
        if (status != nullptr)
            *status = result;
        return ReadNumber(result, &value, size);
    }

    uint32_t ReadRegister(uint64_t address)
    {
        uint32_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream_->ReadPort(address, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    void WriteRegister(uint64_t address, uint32_t value)
    {
        size_t size = sizeof value;
        EXPECT_EQ(stream_->WritePort(address, &value, &size), GC_ERR_SUCCESS);
    }

    std::shared_ptr<RecordingStream> stream_ = std::make_shared<RecordingStream>();
};

TEST_F(StreamTest, AnnouncedMemoryIsNeverAnnouncedTwice)
{
    uint8_t memory[64];
    void *first = Announce(memory);
    void *handle = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(stream_->AnnounceBuffer(memory, 64, nullptr, &handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(handle, nullptr);
    void *second = Announce();
    void *third = Announce();
    EXPECT_NE(second, third);
    EXPECT_EQ(first, reinterpret_cast<void *>(0x6));
    EXPECT_EQ(second, reinterpret_cast<void *>(0x16));
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 3u);
    EXPECT_EQ(stream_->RegisteredCount(), 3u);
}

TEST_F(StreamTest, RevokingHandsBackTheConsumersMemoryAndReusesTheObject)
{
    uint8_t memory[64];
    int privateValue = 0;
    void *own = Announce(memory, &privateValue);
    void *allocated = Announce(nullptr, &privateValue);

    void *base = nullptr;
    void *pPrivate = nullptr;
    EXPECT_EQ(stream_->RevokeBuffer(own, &base, &pPrivate), GC_ERR_SUCCESS);
    EXPECT_EQ(base, memory);
    EXPECT_EQ(pPrivate, &privateValue);
    EXPECT_EQ(stream_->RevokeBuffer(allocated, &base, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(stream_->RegisteredCount(), 0u);

    int32_t status = 0;
    BufferInfo(own, BUFFER_INFO_SIZE, &status);
    EXPECT_EQ(status, GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(stream_->RevokeBuffer(own, nullptr, nullptr), GC_ERR_BUSY);
    EXPECT_EQ(stream_->QueueBuffer(own), GC_ERR_RESOURCE_IN_USE);

    // The revoked object comes back under its old handle, memory and all.
    EXPECT_EQ(Announce(memory), own);
    EXPECT_EQ(BufferInfo(own, BUFFER_INFO_BASE), reinterpret_cast<uintptr_t>(memory));
}

TEST_F(StreamTest, DeregisterFailureKeepsTheBufferAnnounced)
{
    void *handle = Announce();
    stream_->faults.deregister = GC_ERR_IO;
    EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_IO);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 1u);
    stream_->faults.deregister = GC_ERR_SUCCESS;
}

TEST_F(StreamTest, UnknownHandlesAreRefused)
{
    Announce();
    int32_t status = 0;
    BufferInfo(reinterpret_cast<void *>(0x56), BUFFER_INFO_SIZE, &status);
    EXPECT_EQ(status, GC_ERR_INVALID_HANDLE);
    BufferInfo(nullptr, BUFFER_INFO_SIZE, &status);
    EXPECT_EQ(status, GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(stream_->QueueBuffer(reinterpret_cast<void *>(0x56)), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(stream_->RevokeBuffer(reinterpret_cast<void *>(0x20), nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    uint32_t parts = 0;
    EXPECT_EQ(stream_->GetNumBufferParts(reinterpret_cast<void *>(0x56), &parts), GC_ERR_INVALID_HANDLE);
}

TEST_F(StreamTest, BufferHandlesAreTheHandleTablesEncoding)
{
    EXPECT_EQ(reinterpret_cast<int64_t>(Announce()), MakeBufferHandle(0));
    EXPECT_EQ(reinterpret_cast<int64_t>(Announce()), MakeBufferHandle(1));
    for (uint64_t index : {uint64_t{1} << 59, uint64_t{1} << 63, ~uint64_t{0}})
        EXPECT_THROW(stream_->MakeBufferHandle(index), std::runtime_error) << index;
}

TEST_F(StreamTest, BufferIDsSkipRevokedObjects)
{
    void *first = Announce();
    void *second = Announce();
    void *third = Announce();
    ASSERT_EQ(stream_->RevokeBuffer(first, nullptr, nullptr), GC_ERR_SUCCESS);
    void *handle = nullptr;
    EXPECT_EQ(stream_->GetBufferID(0, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(handle, second);
    EXPECT_EQ(stream_->GetBufferID(1, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(handle, third);
    EXPECT_EQ(stream_->GetBufferID(2, &handle), GC_ERR_INVALID_INDEX);
}

TEST_F(StreamTest, QueueStateOfABuffer)
{
    void *handle = Announce();
    EXPECT_EQ(BufferInfo(handle, BUFFER_INFO_IS_QUEUED) & 0xFF, 0u);
    ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->QueueBuffer(handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(BufferInfo(handle, BUFFER_INFO_IS_QUEUED) & 0xFF, 1u);
    EXPECT_EQ(BufferInfo(handle, BUFFER_INFO_IS_ACQUIRING) & 0xFF, 1u);
    EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_BUSY);

    char tlType[16] = {};
    int32_t type = 0;
    size_t size = sizeof tlType;
    EXPECT_EQ(stream_->GetBufferInfo(handle, BUFFER_INFO_TLTYPE, &type, tlType, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(tlType, "Custom");

    EXPECT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(BufferInfo(handle, BUFFER_INFO_IS_QUEUED) & 0xFF, 0u);
    EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
}

TEST_F(StreamTest, StartIsRefusedBeforeTheEngineIsTouched)
{
    EXPECT_EQ(stream_->StartAcquisition(0, 1), GC_ERR_INVALID_BUFFER);
    Announce();
    EXPECT_EQ(stream_->StartAcquisition(0, 0), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(stream_->StartAcquisition(1, 1), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream_->Calls().prepare, 0);
    EXPECT_EQ(stream_->FlushQueue(5), GC_ERR_NOT_IMPLEMENTED);
}

TEST_F(StreamTest, StreamInformation)
{
    Announce();
    void *queued = Announce();
    ASSERT_EQ(stream_->QueueBuffer(queued), GC_ERR_SUCCESS);

    struct Case {
        int32_t command;
        int32_t type;
        uint64_t value;
    };
    const Case cases[] = {
        {STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64, 0},
        {STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64, 0},
        {STREAM_INFO_NUM_ANNOUNCED, INFO_DATATYPE_SIZET, 2},
        {STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET, 1},
        {STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET, 0},
        {STREAM_INFO_NUM_STARTED, INFO_DATATYPE_UINT64, 1},
        {STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET, RecordingStream::kPayloadSize},
        {STREAM_INFO_IS_GRABBING, INFO_DATATYPE_BOOL8, 0},
        {STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8, 1},
        {STREAM_INFO_NUM_CHUNKS_MAX, INFO_DATATYPE_SIZET, 0},
        {STREAM_INFO_BUF_ANNOUNCE_MIN, INFO_DATATYPE_SIZET, 1},
        {STREAM_INFO_BUF_ALIGNMENT, INFO_DATATYPE_SIZET, 1},
    };
    for (const Case &expected : cases) {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        ASSERT_EQ(stream_->GetInfo(expected.command, &type, &value, &size), GC_ERR_SUCCESS) << expected.command;
        EXPECT_EQ(type, expected.type) << expected.command;
        EXPECT_EQ(ReadNumber(GC_ERR_SUCCESS, &value, size), expected.value) << expected.command;
    }

    char text[32] = {};
    int32_t type = 0;
    size_t size = sizeof text;
    EXPECT_EQ(stream_->GetInfo(STREAM_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Stream0");
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(stream_->GetID(), "Stream0");

    size = 5;
    EXPECT_EQ(stream_->GetInfo(999, &type, text, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

TEST_F(StreamTest, Registers)
{
    char id[256] = {};
    size_t size = sizeof id;
    ASSERT_EQ(stream_->ReadPort(CDefaultStream::kStreamIDRegister, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    EXPECT_EQ(ReadRegister(CDefaultStream::kStreamTypeRegister), 5u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kAnnounceBufferMinimumRegister), 1u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kPayloadSizeRegister), RecordingStream::kPayloadSize);
    EXPECT_EQ(ReadRegister(CDefaultStream::kMaxNumBufferRegister), 100u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kMaxBufferSizeRegister), 1u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kAutoBufferPropertiesRegister), 1u);

    Announce();
    void *first = Announce();
    void *second = Announce();
    ASSERT_EQ(stream_->QueueBuffer(first), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->QueueBuffer(second), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadRegister(CDefaultStream::kAnnouncedBufferCountRegister), 3u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kInputBufferCountRegister), 2u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kStartedFrameCountRegister), 2u);
    EXPECT_EQ(ReadRegister(CDefaultStream::kStartedFrameCountRegister), 4u);

    WriteRegister(CDefaultStream::kMaxNumBufferRegister, 7);
    EXPECT_EQ(ReadRegister(CDefaultStream::kMaxNumBufferRegister), 7u);
    uint32_t value = 9;
    size = sizeof value;
    EXPECT_THROW(stream_->WritePort(CDefaultStream::kPayloadSizeRegister, &value, &size), CRegisterMap::access_error);
    EXPECT_THROW(stream_->ReadPort(0x114, &value, &size), std::invalid_argument);
}

TEST_F(StreamTest, AnnounceAnytimeOpensAnnouncingAndStarting)
{
    WriteRegister(CDefaultStream::kAnnounceAnytimeRegister, 5);
    EXPECT_EQ(ReadRegister(CDefaultStream::kAnnounceAnytimeRegister), 1u);
    // No buffer yet, and yet the start is not refused for want of one.
    stream_->faults.prepare = GC_ERR_IO;
    EXPECT_EQ(stream_->StartAcquisition(0, 1), GC_ERR_IO);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 0u);
}

// The register nodes of a module document: name, address, length and access.
struct DocumentRegister {
    std::string name;
    uint64_t address = 0;
    size_t length = 0;
    std::string access;
};

std::string ElementText(const std::string &document, const std::string &tag, size_t from)
{
    const std::string open = "<" + tag + ">";
    const size_t start = document.find(open, from);
    if (start == std::string::npos)
        return {};
    const size_t textStart = start + open.size();
    return document.substr(textStart, document.find("</" + tag + ">", textStart) - textStart);
}

std::vector<DocumentRegister> DocumentRegisters(const std::string &document)
{
    std::vector<DocumentRegister> registers;
    for (const std::string kind : {"<IntReg Name=\"", "<StringReg Name=\""}) {
        for (size_t at = document.find(kind); at != std::string::npos; at = document.find(kind, at + 1)) {
            const size_t nameStart = at + kind.size();
            DocumentRegister reg;
            reg.name = document.substr(nameStart, document.find('"', nameStart) - nameStart);
            reg.address = std::stoull(ElementText(document, "Address", at), nullptr, 16);
            reg.length = std::stoul(ElementText(document, "Length", at));
            reg.access = ElementText(document, "AccessMode", at);
            registers.push_back(reg);
        }
    }
    return registers;
}

// Every register of the stream's document is declared in the port with the
// document's length and access.
TEST_F(StreamTest, DocumentMatchesTheRegisterMap)
{
    uint32_t urls = 0;
    ASSERT_EQ(stream_->GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    ASSERT_EQ(urls, 1u);
    char url[256] = {};
    size_t size = sizeof url;
    ASSERT_EQ(stream_->GetPortURL(url, &size), GC_ERR_SUCCESS);
    const std::string urlText = url;
    const std::string sizeMarker = ";1000;";
    ASSERT_EQ(urlText.rfind("local:///", 0), 0u) << urlText;
    const size_t sizeAt = urlText.find(sizeMarker);
    ASSERT_NE(sizeAt, std::string::npos) << urlText;
    size_t documentSize = std::stoul(urlText.substr(sizeAt + sizeMarker.size()), nullptr, 16);
    std::string document(documentSize, '\0');
    ASSERT_EQ(stream_->ReadPort(CDefaultStream::kDocumentRegister, document.data(), &documentSize), GC_ERR_SUCCESS);

    int registers = 0;
    for (const DocumentRegister &reg : DocumentRegisters(document)) {
        ++registers;
        size_t length = reg.length;
        std::vector<uint8_t> bytes(length);
        EXPECT_EQ(stream_->ReadPort(reg.address, bytes.data(), &length), GC_ERR_SUCCESS) << reg.name;
        if (reg.access == "RW")
            EXPECT_EQ(stream_->WritePort(reg.address, bytes.data(), &length), GC_ERR_SUCCESS) << reg.name;
        else
            EXPECT_THROW(stream_->WritePort(reg.address, bytes.data(), &length), CRegisterMap::access_error)
                << reg.name;
    }
    EXPECT_EQ(registers, 16);
}

TEST_F(StreamTest, EventRegistration)
{
    void *event = nullptr;
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(stream_->RegisterEvent(EVENT_ERROR, &event), GC_ERR_NOT_IMPLEMENTED);
    ASSERT_EQ(stream_->RegisterEvent(EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(event) & 0xF, 3u);
    void *second = nullptr;
    EXPECT_EQ(stream_->RegisterEvent(EVENT_NEW_BUFFER, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_FEATURE_CHANGE), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_INVALID_PARAMETER);
}

TEST_F(StreamTest, ClosedStreamRefusesEverything)
{
    void *handle = Announce();
    stream_->Close();
    EXPECT_EQ(stream_->QueueBuffer(handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream_->StartAcquisition(0, 1), GC_ERR_NOT_INITIALIZED);
    void *event = nullptr;
    EXPECT_EQ(stream_->RegisterEvent(EVENT_NEW_BUFFER, &event), GC_ERR_NOT_INITIALIZED);
    size_t size = 16;
    uint8_t record[16];
    EXPECT_EQ(stream_->FetchDeliveredBuffer(record, &size), GC_ERR_NOT_INITIALIZED);
    uint32_t urls = 0;
    EXPECT_EQ(stream_->GetNumPortURLs(&urls), GC_ERR_NOT_INITIALIZED);
}

} // namespace
