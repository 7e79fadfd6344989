#include "gentl/framework/stream/buffer_queue.h"

#include <cerrno>

#include "gentl/trace.h"

namespace {

bool QueueTraceWanted()
{
    return IsTraceEnabled(kTraceQueues, 6);
}

} // namespace

BufferQueue::~BufferQueue()
{
    RemoveAll();
}

void BufferQueue::Push(CQueueableStreamBuffer *item)
{
    BufferQueue *oldQueue = item->owner_;
    if (oldQueue != nullptr) {
        oldQueue->Remove(item);
        if (QueueTraceWanted())
            TraceLine("new Queue=%p old Queue=%p Item=%p", static_cast<void *>(this), static_cast<void *>(oldQueue),
                      static_cast<void *>(item));
    } else if (QueueTraceWanted()) {
        TraceLine("New item: new Queue=%p Item=%p", static_cast<void *>(this), static_cast<void *>(item));
    }
    Append(item);
    UpdateSelfPipe();
}

void BufferQueue::Remove(CQueueableStreamBuffer *item)
{
    if (item->owner_ != this)
        return;
    Unlink(item);
    UpdateSelfPipe();
}

void BufferQueue::RemoveAll()
{
    while (head_ != nullptr)
        Remove(head_);
}

bool BufferQueue::MakeSelfPipe()
{
    pipe_ = platform::LevelPipe(); // the old descriptors go before new ones are made
    pipe_ = platform::LevelPipe::create();
    if (!pipe_.isValid())
        return false;
    if (count_ != 0 && !pipe_.signal()) {
        const int error = errno;
        pipe_ = platform::LevelPipe();
        errno = error;
        return false;
    }
    return true;
}

void BufferQueue::UpdateSelfPipe()
{
    if (pipeHeld_ || !pipe_.isValid())
        return;
    if (count_ != 0)
        pipe_.signal();
    else
        pipe_.clear();
}

BufferQueue::SelfPipeHold::SelfPipeHold(BufferQueue &queue) : queue_(queue)
{
    queue_.pipeHeld_ = true;
}

BufferQueue::SelfPipeHold::~SelfPipeHold()
{
    queue_.pipeHeld_ = false;
    queue_.UpdateSelfPipe();
}

void BufferQueue::Unlink(CQueueableStreamBuffer *item)
{
    if (item->previous_ != nullptr)
        item->previous_->next_ = item->next_;
    else
        head_ = item->next_;
    if (item->next_ != nullptr)
        item->next_->previous_ = item->previous_;
    else
        tail_ = item->previous_;
    item->next_ = nullptr;
    item->previous_ = nullptr;
    item->owner_ = nullptr;
    --count_;
}

void BufferQueue::Append(CQueueableStreamBuffer *item)
{
    item->next_ = nullptr;
    item->previous_ = tail_;
    if (tail_ != nullptr)
        tail_->next_ = item;
    else
        head_ = item;
    tail_ = item;
    item->owner_ = this;
    ++count_;
}
