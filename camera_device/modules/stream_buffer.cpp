/*
 * A buffer module that starts with reset frame info, closes itself when destroyed, and reports
 * zero chunks when it holds complete data.
 */
#include "camera_device/modules/stream_buffer.h"

StreamBuffer::StreamBuffer(uint64_t index, void *hParentStream) : CDefaultStreamBuffer(index, hParentStream)
{
    ResetFrameInfo();
}

StreamBuffer::~StreamBuffer()
{
    Close();
}

int32_t StreamBuffer::GetChunkData(SINGLE_CHUNK_DATA *, size_t *piNumChunks)
{
    if (Frame().incomplete || GetBase() == nullptr)
        return GC_ERR_INVALID_HANDLE;
    if (piNumChunks != nullptr)
        *piNumChunks = 0;
    return GC_ERR_SUCCESS;
}
