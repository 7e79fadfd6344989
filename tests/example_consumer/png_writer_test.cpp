// PNG files of the example consumer, taken apart chunk by chunk and their
// image data inflated with zlib.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/example_consumer/png_reader.h"
#include "tools/example_consumer/png_writer.h"

namespace example_consumer_test {
namespace {

using Bytes = std::vector<uint8_t>;

consumer::RgbImage NoiseImage(uint32_t width, uint32_t height)
{
    consumer::RgbImage image{width, height, Bytes(size_t{width} * height * 3)};
    std::mt19937 generator(7);
    for (uint8_t &sample : image.pixels)
        sample = static_cast<uint8_t>(generator());
    return image;
}

// The rows as an unfiltered PNG holds them.
Bytes UnfilteredRows(const consumer::RgbImage &image)
{
    Bytes rows;
    const size_t rowBytes = size_t{image.width} * 3;
    for (uint32_t row = 0; row < image.height; ++row) {
        rows.push_back(0);
        rows.insert(rows.end(), image.pixels.begin() + row * rowBytes, image.pixels.begin() + (row + 1) * rowBytes);
    }
    return rows;
}

std::vector<std::string> ChunkTypes(const PngFile &file)
{
    std::vector<std::string> types;
    for (const PngChunk &chunk : file.chunks)
        types.push_back(chunk.type);
    return types;
}

TEST(PngWriterTest, WritesAValidFileOfTheImage)
{
    const consumer::RgbImage image{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const PngFile file = ReadPng(consumer::EncodePng(image));
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    for (const PngChunk &chunk : file.chunks)
        EXPECT_TRUE(chunk.crcMatches) << chunk.type;
    EXPECT_EQ(file.width, 3u);
    EXPECT_EQ(file.height, 2u);
    EXPECT_EQ(file.bitDepth, 8);
    EXPECT_EQ(file.colourType, 2) << "not RGB";
    EXPECT_EQ(file.interlace, 0);
    EXPECT_TRUE(file.chunks.back().data.empty());
    EXPECT_EQ(file.rows, UnfilteredRows(image));
}

// Image data too large for one chunk is split over several.
TEST(PngWriterTest, SplitsLargeImageDataOverSeveralChunks)
{
    const consumer::RgbImage image = NoiseImage(1024, 700);
    const PngFile file = ReadPng(consumer::EncodePng(image));
    const std::vector<std::string> types = ChunkTypes(file);
    EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (const PngChunk &chunk : file.chunks)
        EXPECT_TRUE(chunk.crcMatches) << chunk.type;
    EXPECT_EQ(file.rows, UnfilteredRows(image));
}

TEST(PngWriterTest, RefusesAnImageWithoutPixelsOrWithTooFew)
{
    EXPECT_THROW(consumer::EncodePng({0, 0, {}}), std::invalid_argument);
    EXPECT_THROW(consumer::EncodePng({2, 2, Bytes(11)}), std::invalid_argument);
}

TEST(PngWriterTest, WritesTheFileOrSaysWhyNot)
{
    const consumer::RgbImage image = NoiseImage(5, 4);
    const std::string path = testing::TempDir() + "png_writer_test.png";
    consumer::WritePng(path, image);
    EXPECT_EQ(ReadFile(path), consumer::EncodePng(image));
    std::filesystem::remove(path);
    EXPECT_THROW(consumer::WritePng(testing::TempDir() + "no-such-directory/picture.png", image), std::runtime_error);
}

} // namespace
} // namespace example_consumer_test
