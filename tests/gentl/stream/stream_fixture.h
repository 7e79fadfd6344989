#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "recording_stream.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"

// A GenTL wait that is long for a test and still ends a hung one.
constexpr uint64_t kLongWait = 20000;
constexpr uint64_t kInfinite = ~0ull;

struct NewBuffer {
    int32_t status;
    void *handle;
    void *pPrivate;
};

// An open recording stream with its new-buffer event, driven through the C++
// objects.
class StreamFixture : public testing::Test {
protected:
    void SetUp() override
    {
        stream_->SetHandle(reinterpret_cast<void *>(0x7770));
        ASSERT_EQ(stream_->Open(), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->RegisterEvent(EVENT_NEW_BUFFER, &eventHandle_), GC_ERR_SUCCESS);
        event_ = HandleTable::Instance().GetEvent(reinterpret_cast<int64_t>(eventHandle_));
        ASSERT_TRUE(event_);
    }

    void TearDown() override { stream_->Close(); }

    std::vector<void *> AnnounceAndQueue(size_t count, bool queue = true)
    {
        std::vector<void *> handles;
        for (size_t index = 0; index < count; ++index) {
            void *handle = nullptr;
            EXPECT_EQ(stream_->AllocAndAnnounceBuffer(RecordingStream::kPayloadSize,
                                                      reinterpret_cast<void *>(index + 1), &handle),
                      GC_ERR_SUCCESS);
            if (queue) {
                EXPECT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
            }
            handles.push_back(handle);
        }
        return handles;
    }

    NewBuffer Wait(uint64_t timeout = kLongWait) { return WaitOn(*event_, timeout); }

    static NewBuffer WaitOn(IEvent &event, uint64_t timeout)
    {
        uint64_t record[2] = {0, 0};
        size_t size = sizeof record;
        NewBuffer result{event.GetData(record, &size, timeout), nullptr, nullptr};
        result.handle = reinterpret_cast<void *>(record[0]);
        result.pPrivate = reinterpret_cast<void *>(record[1]);
        return result;
    }

    uint64_t StreamInfo(int32_t command)
    {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        return ReadNumber(stream_->GetInfo(command, &type, &value, &size), &value, size);
    }

    std::shared_ptr<RecordingStream> stream_ = std::make_shared<RecordingStream>();
    void *eventHandle_ = nullptr;
    std::shared_ptr<IEvent> event_;
};
