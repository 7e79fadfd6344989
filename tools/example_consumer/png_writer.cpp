#include "tools/example_consumer/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace consumer {
namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kTrueColour = 2;
constexpr uint8_t kNoFilter = 0;
// Image data goes out in chunks of at most this many bytes.
constexpr size_t kDataChunkSize = 1 << 20;

void AppendBigEndian(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
void AppendChunk(std::vector<uint8_t> &out, const char (&type)[5], const uint8_t *data, size_t size)
{
    AppendBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), out.data() + typeStart, static_cast<uInt>(size + 4));
    AppendBigEndian(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> Header(const RgbImage &image)
{
    std::vector<uint8_t> header;
    AppendBigEndian(header, image.width);
    AppendBigEndian(header, image.height);
    header.insert(header.end(),
                  {kBitDepth, kTrueColour, 0 /* deflate */, 0 /* adaptive filters */, 0 /* no interlace */});
    return header;
}

// A zlib stream fed row by row.
class Deflater {
public:
    Deflater()
    {
        if (::deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("zlib could not start compressing");
    }
    ~Deflater() { ::deflateEnd(&stream_); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void add(const uint8_t *data, size_t size) { run(data, size, Z_NO_FLUSH); }
    std::vector<uint8_t> finish()
    {
        run(nullptr, 0, Z_FINISH);
        return std::move(out_);
    }

private:
    void run(const uint8_t *data, size_t size, int flush)
    {
        stream_.next_in = const_cast<Bytef *>(data);
        stream_.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            uint8_t piece[1 << 16];
            stream_.next_out = piece;
            stream_.avail_out = sizeof piece;
            status = ::deflate(&stream_, flush);
            if (status == Z_STREAM_ERROR)
                throw std::runtime_error("zlib failed to compress");
            out_.insert(out_.end(), piece, piece + (sizeof piece - stream_.avail_out));
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    z_stream stream_{};
    std::vector<uint8_t> out_;
};

std::vector<uint8_t> CompressedRows(const RgbImage &image)
{
    Deflater deflater;
    const size_t rowBytes = size_t{image.width} * 3;
    for (uint32_t row = 0; row < image.height; ++row) {
        deflater.add(&kNoFilter, 1);
        deflater.add(image.pixels.data() + row * rowBytes, rowBytes);
    }
    return deflater.finish();
}

} // namespace

std::vector<uint8_t> EncodePng(const RgbImage &image)
{
    if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t{image.width} * image.height * 3)
        throw std::invalid_argument("the image is empty or its pixels do not match its size");
    std::vector<uint8_t> file(std::begin(kSignature), std::end(kSignature));
    const std::vector<uint8_t> header = Header(image);
    AppendChunk(file, "IHDR", header.data(), header.size());
    const std::vector<uint8_t> data = CompressedRows(image);
    for (size_t offset = 0; offset < data.size(); offset += kDataChunkSize)
        AppendChunk(file, "IDAT", data.data() + offset, std::min(kDataChunkSize, data.size() - offset));
    AppendChunk(file, "IEND", nullptr, 0);
    return file;
}

void WritePng(const std::string &path, const RgbImage &image)
{
    const std::vector<uint8_t> file = EncodePng(image);
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path + (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
}

} // namespace consumer
