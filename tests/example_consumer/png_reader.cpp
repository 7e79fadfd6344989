#include "tests/example_consumer/png_reader.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace example_consumer_test {
namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kHeaderSize = 13;

uint32_t BigEndian(const uint8_t *bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

std::vector<PngChunk> Chunks(const std::vector<uint8_t> &bytes)
{
    std::vector<PngChunk> chunks;
    size_t offset = sizeof kSignature;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < 12)
            throw std::runtime_error("a chunk is cut short");
        const uint32_t length = BigEndian(&bytes[offset]);
        if (bytes.size() - offset - 12 < length)
            throw std::runtime_error("a chunk runs past the end");
        const uint8_t *type = &bytes[offset + 4];
        const uint8_t *data = type + 4;
        PngChunk chunk;
        chunk.type.assign(type, type + 4);
        chunk.data.assign(data, data + length);
        const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), type, length + 4);
        chunk.crcMatches = crc == BigEndian(data + length);
        chunks.push_back(std::move(chunk));
        offset += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t> &compressed, size_t expected)
{
    std::vector<uint8_t> rows(expected);
    uLongf size = rows.size();
    if (::uncompress(rows.data(), &size, compressed.data(), compressed.size()) != Z_OK)
        throw std::runtime_error("the image data does not inflate to the image's size");
    rows.resize(size);
    return rows;
}

} // namespace

PngFile ReadPng(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        throw std::runtime_error("no PNG signature");
    PngFile file;
    file.chunks = Chunks(bytes);
    if (file.chunks.empty() || file.chunks.front().type != "IHDR" || file.chunks.front().data.size() != kHeaderSize)
        throw std::runtime_error("the first chunk is not a header");
    const std::vector<uint8_t> &header = file.chunks.front().data;
    file.width = BigEndian(&header[0]);
    file.height = BigEndian(&header[4]);
    file.bitDepth = header[8];
    file.colourType = header[9];
    file.interlace = header[12];
    std::vector<uint8_t> compressed;
    for (const PngChunk &chunk : file.chunks) {
        if (chunk.type == "IDAT")
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    }
    // Room for a row more than 8-bit RGB needs shows data that is too long.
    file.rows = Inflated(compressed, (size_t{file.width} * 3 + 1) * (size_t{file.height} + 1));
    return file;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace example_consumer_test
