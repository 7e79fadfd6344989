#pragma once

// Modules whose interfaces are defined with the data stream, its buffers and
// its events.
class IStream;
class IStreamBuffer;
class IEvent;
