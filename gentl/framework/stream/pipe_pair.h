#pragma once

#include <memory>

#include "platform/unique_fd.h"

// One anonymous pipe used as a level signal: at most one byte lies in it, and
// it lies there while the signalled condition holds. The read end is
// non-blocking, so draining an empty pipe never blocks.
struct PipePair {
    platform::UniqueFd<platform::CloseDirectly> readEnd;
    platform::UniqueFd<platform::CloseDirectly> writeEnd;
};

// A new pipe with a non-blocking read end, or null (errno tells why).
std::unique_ptr<PipePair> MakePipePair();

// A pair whose ends are duplicates of the given ones (a closed end stays
// closed), or null when a duplicate cannot be made.
std::unique_ptr<PipePair> DuplicatePipePair(const PipePair &pair);

// Raises the level: writes one byte unless the read end is already readable.
// 0 on success; -1 with errno otherwise (EINVAL for a null pipe).
int SignalPipe(PipePair *pipe);

// Lowers the level: reads one byte; an empty pipe is no failure.
void DrainPipe(PipePair &pipe);
