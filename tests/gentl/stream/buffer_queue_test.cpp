#include <poll.h>
#include <unistd.h>
#include <stdexcept>

#include <gtest/gtest.h>

#include "recording_stream.h"
#include "gentl/framework/stream/buffer_queue.h"
#include "gentl/framework/stream/default_stream_buffer.h"

namespace {

bool Readable(const platform::LevelPipe &pipe)
{
    pollfd entry{pipe.readFd(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// Bytes waiting in a pipe, read out.
int DrainAll(const platform::LevelPipe &pipe)
{
    int bytes = 0;
    char byte;
    while (::read(pipe.readFd(), &byte, 1) == 1)
        ++bytes;
    return bytes;
}

class BufferQueueTest : public testing::Test {
protected:
    BufferQueueTest()
    {
        for (uint64_t index = 0; index < 3; ++index)
            buffers_.push_back(std::make_unique<CDefaultStreamBuffer>(index, nullptr));
    }

    CQueueableStreamBuffer *Buffer(size_t index) { return buffers_[index].get(); }

    std::vector<std::unique_ptr<CDefaultStreamBuffer>> buffers_;
};

TEST_F(BufferQueueTest, SelfPipeHoldsOneByteWhileNotEmpty)
{
    BufferQueue queue;
    ASSERT_TRUE(queue.MakeSelfPipe());
    EXPECT_FALSE(Readable(*queue.SelfPipe()));
    for (size_t index = 0; index < 3; ++index)
        queue.Push(Buffer(index));
    EXPECT_EQ(queue.Count(), 3u);
    queue.Remove(Buffer(0));
    queue.Remove(Buffer(2));
    EXPECT_TRUE(Readable(*queue.SelfPipe()));
    queue.Remove(Buffer(1));
    EXPECT_FALSE(Readable(*queue.SelfPipe()));
    EXPECT_EQ(queue.Head(), nullptr);

    // A long run of pushes writes a single byte.
    for (size_t index = 0; index < 3; ++index)
        queue.Push(Buffer(index));
    EXPECT_EQ(DrainAll(*queue.SelfPipe()), 1);
    queue.RemoveAll();
}

TEST_F(BufferQueueTest, PipeMadeForAFilledQueueIsSignalledAtOnce)
{
    BufferQueue queue;
    queue.Push(Buffer(0));
    ASSERT_TRUE(queue.MakeSelfPipe());
    EXPECT_TRUE(Readable(*queue.SelfPipe()));
    queue.Remove(Buffer(0));
    EXPECT_FALSE(Readable(*queue.SelfPipe()));
}

TEST_F(BufferQueueTest, AHeldPipeTakesTheQueuesStateOnlyWhenReleased)
{
    struct Case {
        const char *name;
        size_t before;  // buffers queued before the hold
        size_t pushed;  // then pushed and
        size_t removed; // removed (the oldest first) while held
    };
    const Case cases[] = {
        {"a buffer that comes and goes", 0, 1, 1},
        {"buffers that arrive", 0, 2, 0},
        {"the last buffers leave", 2, 0, 2},
        {"some of them leave", 2, 1, 2},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        BufferQueue queue;
        ASSERT_TRUE(queue.MakeSelfPipe());
        for (size_t index = 0; index < each.before; ++index)
            queue.Push(Buffer(index));
        const bool readableBefore = Readable(*queue.SelfPipe());
        {
            BufferQueue::SelfPipeHold hold(queue);
            for (size_t index = each.before; index < each.before + each.pushed; ++index)
                queue.Push(Buffer(index));
            for (size_t count = 0; count < each.removed; ++count)
                queue.Remove(queue.Head());
            EXPECT_EQ(Readable(*queue.SelfPipe()), readableBefore);
            EXPECT_EQ(queue.SelfPipe()->isSignalled(), readableBefore);
        }
        EXPECT_EQ(Readable(*queue.SelfPipe()), !queue.Empty());
        EXPECT_EQ(queue.SelfPipe()->isSignalled(), !queue.Empty());
        queue.RemoveAll();
        EXPECT_FALSE(Readable(*queue.SelfPipe()));
    }
}

TEST_F(BufferQueueTest, PushMovesBetweenQueuesAndKeepsOrder)
{
    BufferQueue first;
    BufferQueue second;
    for (size_t index = 0; index < 3; ++index)
        first.Push(Buffer(index));

    first.Push(Buffer(0)); // to its own tail
    EXPECT_EQ(first.Count(), 3u);
    EXPECT_EQ(first.Head(), Buffer(1));

    second.Push(Buffer(2));
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_EQ(Buffer(2)->Owner(), &second);
    first.Remove(Buffer(1));
    EXPECT_EQ(first.Head(), Buffer(0));
    EXPECT_EQ(Buffer(1)->Owner(), nullptr);

    // Removing a buffer from a queue it is not in changes nothing.
    first.Remove(Buffer(2));
    EXPECT_EQ(second.Count(), 1u);
    EXPECT_EQ(first.Count(), 1u);
}

class StreamQueues : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(stream_->Open(), GC_ERR_SUCCESS);
        for (int index = 0; index < 6; ++index) {
            void *handle = nullptr;
            ASSERT_EQ(stream_->AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_SUCCESS);
            handles_.push_back(handle);
        }
    }
    void TearDown() override { stream_->Close(); }

    std::vector<CQueueableStreamBuffer *> Order(uint32_t kind)
    {
        std::vector<CQueueableStreamBuffer *> order;
        BufferQueue &queue = stream_->GetQueue(kind);
        for (uint64_t count = queue.Count(); count > 0; --count) {
            order.push_back(queue.Head());
            queue.Push(queue.Head());
        }
        return order;
    }

    std::shared_ptr<RecordingStream> stream_ = std::make_shared<RecordingStream>();
    std::vector<void *> handles_;
};

TEST_F(StreamQueues, MoveBuffersTakesOutputAcquiringInputAnnouncedInTurn)
{
    std::vector<CQueueableStreamBuffer *> buffers = Order(1);
    ASSERT_EQ(buffers.size(), 6u);
    stream_->GetQueue(8).Push(buffers[0]);
    stream_->GetQueue(2).Push(buffers[1]);
    stream_->GetQueue(2).Push(buffers[2]);
    stream_->GetQueue(4).Push(buffers[3]);
    stream_->GetQueue(4).Push(buffers[4]);

    EXPECT_EQ(stream_->MoveBuffers(6, 8), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->Calls().flushAcquiring, 1);
    const std::vector<CQueueableStreamBuffer *> expected{buffers[0], buffers[3], buffers[4], buffers[1], buffers[2]};
    EXPECT_EQ(Order(8), expected);
    EXPECT_EQ(Order(1), std::vector<CQueueableStreamBuffer *>{buffers[5]});

    // A move into the acquiring queue never asks the engine to give back.
    EXPECT_EQ(stream_->MoveBuffers(15, 4), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->Calls().flushAcquiring, 1);
    EXPECT_EQ(stream_->GetQueue(4).Count(), 6u);

    EXPECT_THROW(stream_->GetQueue(3), std::invalid_argument);
    EXPECT_THROW(stream_->MoveBuffers(15, 16), std::invalid_argument);
}

} // namespace
