#pragma once

#include <memory>
#include <mutex>

#include "gentl/framework/stream/default_event.h"
#include "gentl/framework/stream/i_stream.h"

// The data stream's new-buffer event: it waits on the stream's output queue
// and on the acquisition engine's pipe, and its data is the next delivered
// buffer as a new-buffer record {buffer handle, private pointer}.
//
// The event refers to its stream weakly: a waiter that reads data holds the
// stream for the read, and a detached event or a destroyed stream answers
// -1002.
class CEventNewBuffer : public CDefaultEvent {
public:
    static constexpr size_t kRecordSize = 16;

    ~CEventNewBuffer() override;

    int32_t Attach(std::weak_ptr<IStream> stream, platform::LevelPipe *const *pipes, size_t count);
    void Detach() override;

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetDataInfo(const void *pInBuffer, size_t iInSize, int32_t iInfoCmd, int32_t *piType, void *pOutBuffer,
                        size_t *piOutSize) override;
    int32_t Flush() override;

protected:
    int32_t ReadEventData(void *pBuffer, size_t *piSize) override;

private:
    std::shared_ptr<IStream> Stream();

    std::mutex streamMutex_;
    std::weak_ptr<IStream> stream_;
};
