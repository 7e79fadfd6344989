#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gentl/framework/stream/queueable_stream_buffer.h"

// The framework's buffer module: memory, private pointer, handle and the
// frame information that the acquisition engine fills in. A concrete stream
// derives its buffers from it and may answer chunk data or reset more frame
// information.
class CDefaultStreamBuffer : public CQueueableStreamBuffer {
public:
    static constexpr uint64_t kMaxParts = 10;

    struct PartInfo {
        void *base = nullptr;
        uint64_t dataSize = 0;
        int32_t dataType = 0;
        uint64_t sourceID = 0;
        uint64_t dataFormat = 0;
        uint64_t width = 0;
        uint64_t height = 0;
        uint64_t xOffset = 0;
        uint64_t yOffset = 0;
        uint64_t xPadding = 0;
    };

    // What one acquisition tells about the buffer's content.
    struct FrameInfo {
        uint64_t sizeFilled = 0;
        uint64_t dataSize = 0;
        uint64_t timestamp = 0;
        bool newData = false;
        bool incomplete = false;
        uint64_t width = 1;
        uint64_t height = 1;
        uint64_t xOffset = 0;
        uint64_t yOffset = 0;
        uint64_t xPadding = 0;
        uint64_t yPadding = 0;
        uint64_t frameID = 0;
        bool imagePresent = true;
        uint64_t imageOffset = 0;
        uint64_t payloadType = 0;
        uint64_t pixelFormat = 0;
        uint64_t pixelFormatNamespace = 0;
        int32_t pixelEndianness = 0;
        uint64_t deliveredImageHeight = 0;
        uint64_t deliveredChunkPayloadSize = 0;
        uint64_t chunkLayoutID = 0;
        bool containsChunkData = false;
        uint64_t partCount = 0;
        std::array<PartInfo, kMaxParts> parts{};
    };

    CDefaultStreamBuffer(uint64_t index, void *hParentStream);
    ~CDefaultStreamBuffer() override;

    // A buffer has no port and no events.
    int32_t GetNumPortURLs(uint32_t *piNumURLs) override;
    int32_t GetPortInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetPortURL(char *sURL, size_t *piSize) override;
    int32_t GetPortURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                           size_t *piSize) override;
    int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) override;
    int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) override;
    int32_t RegisterEvent(int32_t iEventID, void **phEvent) override;
    int32_t UnregisterEvent(int32_t iEventID) override;

    void *GetParent() override { return parent_; }
    void *GetHandle() override { return handle_; }
    void SetHandle(void *hBuffer) override { handle_ = hBuffer; }
    int32_t Open() override;
    int32_t Open(uint64_t size, void *memory, void *pPrivate) override;
    int32_t Close() override;

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetChunkData(SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks) override;
    int32_t GetNumParts(uint32_t *piNumParts) override;
    int32_t GetPartInfo(uint32_t iPartIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    void *GetBase() override { return memory_; }
    void *GetPrivate() override { return private_; }
    bool IsProducerAllocated() override { return ownMemory_ != nullptr; }
    void ResetFrameInfo() override;

    uint64_t Size() const { return size_; }
    // The acquisition engine fills these while the buffer is in its hands.
    FrameInfo &Frame() { return frame_; }
    void SetError(uint32_t code, std::string text);

private:
    int32_t GetImageInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize);

    void *handle_ = nullptr;
    void *const parent_;
    void *memory_ = nullptr;               // the consumer's memory or ownMemory_
    std::unique_ptr<uint8_t[]> ownMemory_; // allocated when the consumer gave none
    void *private_ = nullptr;
    uint64_t size_ = 0;
    FrameInfo frame_;
    uint32_t errorCode_ = 0;
    std::string errorText_;
};
