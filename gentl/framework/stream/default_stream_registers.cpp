// The stream port's registers: declared at Open, computed before each read
// and stored after each write.

#include "gentl/framework/info_reply.h"
#include "gentl/framework/stream/default_stream.h"

// Declares every stream register with its starting value. The ID and type registers get no handler
// (nullptr), and OnRegisterRead has no case for them, so they keep the values set here.
void CDefaultStream::DeclareRegisters()
{
    const int32_t ro = CRegisterMap::kReadOnly;
    const int32_t rw = CRegisterMap::kReadWrite;
    CRegisterMap &map = Registers();

    int32_t streamType = 0;
    int32_t type = 0;
    size_t size = sizeof streamType;
    // The stream type stays 0 when there is no stream information, the private query fails, its
    // reply is not INT32, or the reply is empty.
    if (!streamInfo_ ||
        streamInfo_->GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &streamType, &size) != GC_ERR_SUCCESS ||
        type != INFO_DATATYPE_INT32 || size == 0)
        streamType = 0;

    // The ID register is a 256-byte string holding the stream information's ID as it is at
    // declaration.
    map.DeclareStringRegister(kStreamIDRegister, ro, GetInfoString(streamInfo_.get(), STREAM_INFO_ID, false).c_str(),
                              256, nullptr);
    map.DeclareUInt32Register(kStreamTypeRegister, ro, static_cast<uint32_t>(streamType), nullptr);
    map.DeclareUInt32Register(kAnnouncedBufferCountRegister, ro, 0, this);
    map.DeclareUInt32Register(kBufferHandlingModeRegister, ro, 0, this);
    map.DeclareUInt32Register(kAnnounceBufferMinimumRegister, ro, 1, this);
    map.DeclareUInt32Register(kDeliveredFrameCountRegister, ro, 0, this);
    map.DeclareUInt32Register(kInputBufferCountRegister, ro, 0, this);
    map.DeclareUInt32Register(kOutputBufferCountRegister, ro, 0, this);
    map.DeclareUInt32Register(kStartedFrameCountRegister, ro, 0, this);
    // The declared payload size is cut to 32 bits; each read recomputes it.
    map.DeclareUInt32Register(kPayloadSizeRegister, ro, static_cast<uint32_t>(payloadSize_), this);
    map.DeclareUInt32Register(kIsGrabbingRegister, ro, 0, this);
    map.DeclareUInt32Register(kBufferAlignmentRegister, ro, 1, this);
    map.DeclareUInt32Register(kAnnounceAnytimeRegister, rw, announceAnytime_ ? 1 : 0, this);
    map.DeclareUInt32Register(kAutoBufferPropertiesRegister, rw, autoBufferProperties_ ? 1 : 0, this);
    map.DeclareUInt32Register(kMaxNumBufferRegister, rw, maxBufferCount_, this);
    map.DeclareUInt32Register(kMaxBufferSizeRegister, rw, maxBufferSize_, this);
}

// Returns 1 after writing a value into registerData, and 0 for addresses it does not compute,
// which leaves their stored content.
int CDefaultStream::OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    // Every answer is cut to 32 bits before it is written.
    auto answer = [registerData, registerSize](uint64_t value) {
        SetRegisterDataUInt32(static_cast<uint32_t>(value), registerData, registerSize);
        return 1;
    };
    switch (registerAddress) {
    case kAnnouncedBufferCountRegister:
        return answer(AnnouncedCount());
    case kBufferHandlingModeRegister:
        return answer(bufferHandlingMode_);
    case kAnnounceBufferMinimumRegister:
    case kBufferAlignmentRegister:
        return answer(1);
    case kDeliveredFrameCountRegister:
        return answer(deliveredCount_);
    case kInputBufferCountRegister:
        // The input count includes the buffers the engine is filling, not only those still queued.
        return answer(inputQueue_.Count() + acquiringQueue_.Count());
    case kOutputBufferCountRegister:
        return answer(outputQueue_.Count());
    case kStartedFrameCountRegister:
        // The answer is the value already in registerData plus the buffers being filled, so 5 with
        // 2 acquiring reads as 7.
        return answer(GetRegisterDataUInt32(registerData, registerSize) + acquiringQueue_.Count());
    case kPayloadSizeRegister:
        // The payload size is asked of the low level on every read and kept in payloadSize_.
        payloadSize_ = LowLevelGetPayloadSize();
        return answer(payloadSize_);
    case kIsGrabbingRegister:
        return answer(acquiring_ ? 1 : 0);
    case kAnnounceAnytimeRegister:
        return answer(announceAnytime_ ? 1 : 0);
    case kAutoBufferPropertiesRegister:
        return answer(autoBufferProperties_ ? 1 : 0);
    case kMaxNumBufferRegister:
        return answer(maxBufferCount_);
    case kMaxBufferSizeRegister:
        return answer(maxBufferSize_);
    default:
        return 0;
    }
}

// Returns 1 when the written value was stored in a member and 0 for other addresses. Any nonzero
// value sets the two flags, so writing 2 turns announceAnytime_ on.
int CDefaultStream::OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize)
{
    const uint32_t value = GetRegisterDataUInt32(registerData, registerSize);
    switch (registerAddress) {
    case kPayloadSizeRegister:
        payloadSize_ = value;
        return 1;
    case kAnnounceAnytimeRegister:
        announceAnytime_ = value != 0;
        return 1;
    case kAutoBufferPropertiesRegister:
        autoBufferProperties_ = value != 0;
        return 1;
    case kMaxNumBufferRegister:
        maxBufferCount_ = value;
        return 1;
    case kMaxBufferSizeRegister:
        maxBufferSize_ = value;
        return 1;
    default:
        return 0;
    }
}
