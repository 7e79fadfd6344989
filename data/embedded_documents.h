#pragma once

#include <cstddef>

// One document compiled into the library: its bytes (followed by a NUL that
// `size` does not count) and the SHA-1 of exactly those bytes as 40
// lower-case hexadecimal characters.
struct EmbeddedDocument {
    const char *key;
    const unsigned char *bytes;
    size_t size;
    const char *sha1;
};

// The document stored under `key` ("System.xml", "Interface.xml",
// "DeviceMCM.xml", "DataStreamMCM.xml"), or null.
const EmbeddedDocument *FindEmbeddedDocument(const char *key);
