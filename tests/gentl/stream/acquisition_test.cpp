#include <set>

#include "stream_fixture.h"

namespace {

using AcquisitionTest = StreamFixture;

TEST_F(AcquisitionTest, AnnounceQueueRegisterStartFetchStopFlushRevoke)
{
    const std::vector<void *> handles = AnnounceAndQueue(4);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 1u);

    std::set<void *> seen;
    for (int frame = 0; frame < 12; ++frame) {
        ASSERT_EQ(stream_->Fill(1), 1u);
        const NewBuffer received = Wait();
        ASSERT_EQ(received.status, GC_ERR_SUCCESS);
        seen.insert(received.handle);
        uint64_t frameID = 0;
        int32_t type = 0;
        size_t size = sizeof frameID;
        ASSERT_EQ(stream_->GetBufferInfo(received.handle, BUFFER_INFO_FRAMEID, &type, &frameID, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(frameID, static_cast<uint64_t>(frame + 1));
        ASSERT_EQ(stream_->QueueBuffer(received.handle), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(seen, std::set<void *>(handles.begin(), handles.end()));
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 12u);

    ASSERT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
    EXPECT_FALSE(stream_->EngineRunning());
    ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 0u);
    for (void *handle : handles)
        EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->RegisteredCount(), 0u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 0u);
}

TEST_F(AcquisitionTest, ConsumerMemoryReceivesTheFrames)
{
    std::vector<uint8_t> memory(RecordingStream::kPayloadSize, 0);
    void *handle = nullptr;
    ASSERT_EQ(stream_->AnnounceBuffer(memory.data(), memory.size(), nullptr, &handle), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->StartAcquisition(0, 1), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);
    const NewBuffer received = Wait();
    ASSERT_EQ(received.status, GC_ERR_SUCCESS);
    EXPECT_EQ(received.handle, handle);
    EXPECT_EQ(memory.front(), 1);
    EXPECT_EQ(memory.back(), 1);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
    void *base = nullptr;
    EXPECT_EQ(stream_->RevokeBuffer(handle, &base, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(base, memory.data());
}

TEST_F(AcquisitionTest, RequestedCountStopsTheEngineButNotTheStream)
{
    AnnounceAndQueue(5);
    ASSERT_EQ(stream_->StartAcquisition(0, 3), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(3), 3u);
    for (int frame = 0; frame < 2; ++frame)
        ASSERT_EQ(Wait().status, GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->Calls().stop, 0);
    ASSERT_EQ(Wait().status, GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->Calls().stop, 1);
    EXPECT_EQ(stream_->Calls().abort, 1);
    EXPECT_FALSE(stream_->EngineRunning());
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 1u);
    EXPECT_EQ(stream_->StartAcquisition(0, 3), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->Calls().stop, 2);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 0u);
}

TEST_F(AcquisitionTest, FailedAutomaticStopStillDeliversTheBuffer)
{
    const std::vector<void *> handles = AnnounceAndQueue(1);
    stream_->faults.stop = GC_ERR_IO;
    ASSERT_EQ(stream_->StartAcquisition(0, 1), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);
    const NewBuffer received = Wait();
    EXPECT_EQ(received.status, GC_ERR_SUCCESS);
    EXPECT_EQ(received.handle, handles[0]);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_DELIVERED), 1u);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_IO);
    stream_->faults.stop = GC_ERR_SUCCESS;
    EXPECT_EQ(stream_->RevokeBuffer(handles[0], nullptr, nullptr), GC_ERR_SUCCESS);
}

TEST_F(AcquisitionTest, FailedStartLeavesTheStreamStopped)
{
    AnnounceAndQueue(1);
    stream_->faults.prepare = GC_ERR_IO;
    EXPECT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_IO);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 0u);
    EXPECT_EQ(stream_->Calls().start, 0);

    stream_->faults.prepare = GC_ERR_SUCCESS;
    stream_->faults.start = GC_ERR_CUSTOM_SEE_LAST_ERROR;
    EXPECT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 0u);
    EXPECT_FALSE(stream_->EngineRunning());
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_RESOURCE_IN_USE);

    stream_->faults.start = GC_ERR_SUCCESS;
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(1), 1u);
    EXPECT_EQ(Wait().status, GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

TEST_F(AcquisitionTest, UnknownStopFlagsKeepAcquiring)
{
    AnnounceAndQueue(1);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->StopAcquisition(2), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(StreamInfo(STREAM_INFO_IS_GRABBING) & 0xFF, 1u);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

TEST_F(AcquisitionTest, UnlimitedCountNeverStopsByItself)
{
    AnnounceAndQueue(2);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_EQ(stream_->Fill(1), 1u);
        const NewBuffer received = Wait();
        ASSERT_EQ(received.status, GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->QueueBuffer(received.handle), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(stream_->Calls().stop, 0);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

// Each flush operation while buffers sit in every queue; afterwards every
// buffer is somewhere, once, and the stream goes on delivering.
TEST_F(AcquisitionTest, FlushQueueWithEveryOperation)
{
    struct Case {
        int32_t operation;
        uint64_t queuedAfter; // input + acquiring
        bool outputEmptyAfter;
    };
    for (const Case &flush : {Case{ACQ_QUEUE_INPUT_TO_OUTPUT, 0, false}, Case{ACQ_QUEUE_OUTPUT_DISCARD, 1, true},
                              Case{ACQ_QUEUE_ALL_TO_INPUT, 6, true}, Case{ACQ_QUEUE_UNQUEUED_TO_INPUT, 4, false},
                              Case{ACQ_QUEUE_ALL_DISCARD, 0, true}}) {
        SCOPED_TRACE(flush.operation);
        const std::vector<void *> handles = AnnounceAndQueue(6, false);
        for (size_t index = 0; index < 3; ++index)
            ASSERT_EQ(stream_->QueueBuffer(handles[index]), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
        // Two delivered, one with the engine, three not queued.
        ASSERT_EQ(stream_->Fill(2), 2u);
        ASSERT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 2u);

        ASSERT_EQ(stream_->FlushQueue(flush.operation), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), flush.queuedAfter);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY) == 0, flush.outputEmptyAfter);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_ANNOUNCED), 6u);

        ASSERT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (void *handle : handles)
            ASSERT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
    }
}

TEST_F(AcquisitionTest, FlushedInputBuffersReachTheEngine)
{
    const std::vector<void *> handles = AnnounceAndQueue(3, false);
    ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_UNQUEUED_TO_INPUT), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->Fill(handles.size()), handles.size());
    std::set<void *> seen;
    for (size_t frame = 0; frame < handles.size(); ++frame)
        seen.insert(Wait().handle);
    EXPECT_EQ(seen, std::set<void *>(handles.begin(), handles.end()));
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

TEST_F(AcquisitionTest, BuffersAnnouncedWhileAcquiringNeedAnnounceAnytime)
{
    AnnounceAndQueue(1);
    ASSERT_EQ(stream_->StartAcquisition(0, kInfinite), GC_ERR_SUCCESS);
    void *handle = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(stream_->AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_BUSY);
    EXPECT_EQ(handle, nullptr);
    uint32_t enable = 1;
    size_t size = sizeof enable;
    ASSERT_EQ(stream_->WritePort(CDefaultStream::kAnnounceAnytimeRegister, &enable, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->StopAcquisition(0), GC_ERR_SUCCESS);
}

} // namespace
