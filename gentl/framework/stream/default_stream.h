#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/default_module.h"
#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/i_register_space.h"
#include "gentl/framework/stream/buffer_queue.h"
#include "gentl/framework/stream/event_new_buffer.h"
#include "gentl/framework/stream/i_stream.h"

// The framework's data stream module: the buffer table, the queues a buffer
// travels through (announced, input, acquiring, output, and the revoked
// objects), the acquisition state, the new-buffer event and the stream port's
// registers. Whatever needs the acquisition engine is a hook that the
// concrete stream implements; every hook runs under the module mutex.
//
// A stream is held by a shared pointer: its new-buffer event refers to it
// weakly, and a stream that no shared pointer owns delivers nothing through
// its event.
class CDefaultStream : public CDefaultModule<IStream>,
                       public IRegisterSpace,
                       public std::enable_shared_from_this<CDefaultStream> {
public:
    // Queue kinds, as GetQueue and MoveBuffers number them.
    static constexpr uint32_t kAnnouncedQueue = 1;
    static constexpr uint32_t kInputQueue = 2;
    static constexpr uint32_t kAcquiringQueue = 4;
    static constexpr uint32_t kOutputQueue = 8;
    static constexpr uint32_t kAllQueues = kAnnouncedQueue | kInputQueue | kAcquiringQueue | kOutputQueue;

    // The requested count of an acquisition that never stops by itself.
    static constexpr uint64_t kAcquireUnlimited = ~0ull;

    // Stream port registers.
    static constexpr uint64_t kStreamIDRegister = 0x0;
    static constexpr uint64_t kStreamTypeRegister = 0x100;
    static constexpr uint64_t kAnnouncedBufferCountRegister = 0x104;
    static constexpr uint64_t kBufferHandlingModeRegister = 0x108;
    static constexpr uint64_t kAnnounceBufferMinimumRegister = 0x10C;
    static constexpr uint64_t kDeliveredFrameCountRegister = 0x110;
    static constexpr uint64_t kInputBufferCountRegister = 0x118;
    static constexpr uint64_t kOutputBufferCountRegister = 0x11C;
    static constexpr uint64_t kStartedFrameCountRegister = 0x120;
    static constexpr uint64_t kPayloadSizeRegister = 0x124;
    static constexpr uint64_t kIsGrabbingRegister = 0x128;
    static constexpr uint64_t kBufferAlignmentRegister = 0x130;
    static constexpr uint64_t kAnnounceAnytimeRegister = 0x134;
    static constexpr uint64_t kAutoBufferPropertiesRegister = 0x138;
    static constexpr uint64_t kMaxNumBufferRegister = 0x13C;
    static constexpr uint64_t kMaxBufferSizeRegister = 0x140;
    static constexpr uint64_t kDocumentRegister = 0x1000;

    CDefaultStream(std::shared_ptr<IEnumerationInfo> streamInfo, void *hParentDevice);
    ~CDefaultStream() override;

    // IStream
    int32_t AllocAndAnnounceBuffer(uint64_t iSize, void *pPrivate, void **phBuffer) override;
    int32_t AnnounceBuffer(void *pBuffer, uint64_t iSize, void *pPrivate, void **phBuffer) override;
    int32_t RevokeBuffer(void *hBuffer, void **pBuffer, void **pPrivate) override;
    int32_t GetBufferID(uint32_t iIndex, void **phBuffer) override;
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t QueueBuffer(void *hBuffer) override;
    int32_t FlushQueue(int32_t iOperation) override;
    int32_t StartAcquisition(int32_t iStartFlags, uint64_t iNumToAcquire) override;
    int32_t StopAcquisition(int32_t iStopFlags) override;
    int32_t GetBufferInfo(void *hBuffer, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetBufferChunkData(void *hBuffer, SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks) override;
    int32_t FetchDeliveredBuffer(void *pRecord, size_t *piSize) override;
    int32_t GetNumBufferParts(void *hBuffer, uint32_t *piNumParts) override;
    int32_t GetBufferPartInfo(void *hBuffer, uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                              size_t *piSize) override;
    std::string GetID() override;

    // IModule
    int32_t Open() override;
    int32_t Close() override;
    int32_t RegisterEvent(int32_t iEventID, void **phEvent) override;
    int32_t UnregisterEvent(int32_t iEventID) override;
    void CreatePortInfo() override = 0;

    // IRegisterSpace
    int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;
    int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) override;

    virtual void *MakeBufferHandle(uint64_t index);
    // The buffer-table index of a handle; an unknown handle gives all ones.
    virtual uint64_t BufferIndexOf(void *hBuffer);
    // Moves the buffers of every queue in `mask` to the tail of the queue of
    // kind `target`: output, acquiring (through LowLevelFlushAcquiring),
    // input, announced. The result is the acquiring hook's.
    virtual int32_t MoveBuffers(uint32_t mask, uint32_t target);
    // Throws std::invalid_argument for a kind other than 1, 2, 4 or 8.
    virtual BufferQueue &GetQueue(uint32_t kind);

protected:
    // A new buffer object for table index `index` whose parent is this stream.
    virtual std::shared_ptr<CQueueableStreamBuffer> CreateBuffer(uint64_t index) = 0;
    virtual int32_t LowLevelPrepareAcquisition() = 0;
    // Moves every buffer of the acquiring queue into the queue of kind `target`.
    virtual int32_t LowLevelFlushAcquiring(uint32_t target) = 0;
    virtual int32_t LowLevelStopAcquisition() = 0;
    virtual int32_t LowLevelStartAcquisition() = 0;
    virtual int32_t LowLevelAbortAcquisition() = 0;
    virtual int32_t LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer) = 0;
    // A non-zero status keeps the buffer announced.
    virtual int32_t LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer) = 0;
    // Takes a buffer of the announced queue into acquisition: to the input or
    // acquiring queue, or to the output queue when it cannot be used.
    virtual int32_t LowLevelQueueBuffer(CQueueableStreamBuffer *buffer) = 0;
    // A pipe readable while the engine holds filled buffers not yet collected,
    // or null.
    virtual platform::LevelPipe *GetNewBufferWaitHandle() = 0;
    // Hands input buffers to the engine and moves the filled ones to the
    // output queue in delivery order.
    virtual int32_t LowLevelUpdateQueues() = 0;
    // Payload size in bytes, 0 when not defined.
    virtual uint64_t LowLevelGetPayloadSize() = 0;
    // Frames the engine lost for want of a buffer, as it counts them now; an
    // engine that does not count them answers 0.
    virtual uint64_t LowLevelGetUnderrunCount() { return 0; }

    // The buffer at a table index, or null.
    CQueueableStreamBuffer *BufferAt(uint64_t index) const;
    bool IsAcquiring() const { return acquiring_; }
    uint64_t AnnouncedCount() const;

private:
    // The announced buffer named by a handle; null when the handle names none
    // of this stream's buffers or a revoked one.
    CQueueableStreamBuffer *FindAnnouncedBuffer(void *hBuffer);
    // Runs `operation` on the announced buffer named by the handle while the
    // stream is open; GC_ERR_INVALID_HANDLE when there is none.
    template <typename Operation>
    int32_t WithAnnouncedBuffer(void *hBuffer, Operation &&operation)
    {
        return WhenOpen([&]() -> int32_t {
            CQueueableStreamBuffer *buffer = FindAnnouncedBuffer(hBuffer);
            return buffer != nullptr ? operation(*buffer) : GC_ERR_INVALID_HANDLE;
        });
    }
    // The STREAM_INFO_* replies of GetInfo.
    int32_t StreamInfoReply(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize);
    CQueueableStreamBuffer *TakeFreeBufferObject();
    int32_t StopEngine();
    int32_t StopAfterRequestedCount();
    bool HasMemory(const void *memory) const;
    void DeclareRegisters();
    void MakeOutputPipe();
    void ReleaseEvent();
    void ReleaseEventAndBuffers();

    // The hooks reach the four queues through GetQueue; the revoked list is
    // the framework's own.
    BufferQueue revokedList_;
    BufferQueue announcedQueue_;
    BufferQueue outputQueue_;
    BufferQueue inputQueue_;
    BufferQueue acquiringQueue_;
    std::shared_ptr<IEnumerationInfo> streamInfo_;
    std::vector<std::shared_ptr<CQueueableStreamBuffer>> buffers_;
    uint64_t requestedCount_ = 0;
    uint64_t payloadSize_ = 0;
    uint64_t deliveredCount_ = 0;
    uint32_t bufferHandlingMode_ = 0;
    bool acquiring_ = false;
    bool announceAnytime_ = false;
    bool autoBufferProperties_ = true;
    uint32_t maxBufferCount_ = 100;
    uint32_t maxBufferSize_ = 1;
    std::shared_ptr<CEventNewBuffer> newBufferEvent_;
};
