#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_module/ap1302_image_processing.h"
#include "camera_module/yuv420_image_processing.h"
#include "capture/pfnc.h"
#include "tests/camera_module/guarded_buffer.h"
#include "tests/camera_module/yuv420_reference.h"

namespace {

using testing_support::GuardedBuffer;

// A step that counts its calls, writes one byte per frame, answers with
// `result` and refuses Configure when told to.
class RecordingStep final : public IImageProcessing {
public:
    void Configure(const ImageProperties &, const ImageProperties &) override
    {
        ++configureCalls;
        if (refuseConfigure)
            throw std::invalid_argument("refused");
    }
    bool Process(const void *, void *destination, uint64_t) override
    {
        ++processCalls;
        *static_cast<uint8_t *>(destination) = 1;
        return result;
    }
    uint64_t WrittenSize() const override { return 1; }

    int configureCalls = 0;
    int processCalls = 0;
    bool result = true;
    bool refuseConfigure = false;
};

class AP1302ImageProcessingWithRecordingSteps : public ::testing::Test {
protected:
    AP1302ImageProcessingWithRecordingSteps()
    {
        auto copy = std::make_unique<RecordingStep>();
        auto second = std::make_unique<RecordingStep>();
        copyStep_ = copy.get();
        secondStep_ = second.get();
        processing_ = std::make_unique<AP1302ImageProcessing>(std::move(copy), std::move(second));
    }

    void Configure(uint32_t destinationPfnc, uint32_t sourceFourcc)
    {
        processing_->Configure({4, 2, sourceFourcc, 16}, {4, 2, destinationPfnc, 16});
    }

    RecordingStep *copyStep_;
    RecordingStep *secondStep_;
    std::unique_ptr<AP1302ImageProcessing> processing_;
    const uint8_t source_[16] = {};
};

TEST_F(AP1302ImageProcessingWithRecordingSteps, ChoosesTheStepByTheFormatPairAndCopiesUnknownPairs)
{
    struct Case {
        uint32_t destinationPfnc;
        uint32_t sourceFourcc;
        bool second;
    };
    const Case cases[] = {
        {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY, false},
        {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV, false},
        {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12, true},
        {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_YUYV, false},
        {Pfnc::YUV422_8, V4L2_PIX_FMT_NV12, false},
        {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_UYVY, false},
        {Pfnc::Mono8, V4L2_PIX_FMT_GREY, false},
        {Pfnc::RGB8, V4L2_PIX_FMT_RGB24, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.destinationPfnc) + " from " + std::to_string(c.sourceFourcc));
        RecordingStep *expected = c.second ? secondStep_ : copyStep_;
        const ImageProperties source{4, 2, c.sourceFourcc, 16};
        const ImageProperties destination{4, 2, c.destinationPfnc, 16};
        EXPECT_EQ(processing_->SelectProcessing(source, destination), expected);

        const int configured = expected->configureCalls;
        const int processed = expected->processCalls;
        Configure(c.destinationPfnc, c.sourceFourcc);
        EXPECT_EQ(expected->configureCalls, configured + 1);
        GuardedBuffer buffer(16);
        EXPECT_TRUE(processing_->Process(source_, buffer.data(), sizeof(source_)));
        EXPECT_EQ(expected->processCalls, processed + 1);
    }
    EXPECT_EQ(copyStep_->processCalls + secondStep_->processCalls, static_cast<int>(std::size(cases)));
}

TEST_F(AP1302ImageProcessingWithRecordingSteps, ReturnsTheResultOfTheActiveStep)
{
    Configure(Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12);
    GuardedBuffer buffer(16);
    secondStep_->result = false;
    EXPECT_FALSE(processing_->Process(source_, buffer.data(), sizeof(source_)));
    secondStep_->result = true;
    EXPECT_TRUE(processing_->Process(source_, buffer.data(), sizeof(source_)));
}

TEST_F(AP1302ImageProcessingWithRecordingSteps, WritesNothingBeforeConfigureOrAfterARefusedOne)
{
    GuardedBuffer buffer(16);
    EXPECT_FALSE(processing_->Process(source_, buffer.data(), sizeof(source_)));

    Configure(Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12);
    copyStep_->refuseConfigure = true;
    EXPECT_THROW(Configure(Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV), std::invalid_argument);
    EXPECT_FALSE(processing_->Process(source_, buffer.data(), sizeof(source_)))
        << "neither the refusing step nor the one active before it is used";
    EXPECT_EQ(copyStep_->processCalls + secondStep_->processCalls, 0);
    EXPECT_TRUE(buffer.Untouched());
}

TEST(AP1302ImageProcessing, RefusesMissingSteps)
{
    EXPECT_THROW(AP1302ImageProcessing(nullptr, std::make_unique<CopyProcessing>()), std::invalid_argument);
    EXPECT_THROW(AP1302ImageProcessing(std::make_unique<CopyProcessing>(), nullptr), std::invalid_argument);
}

// The steps the camera module builds: the copy and either the conversion or
// a second copy.
std::unique_ptr<AP1302ImageProcessing> MakeProcessing(bool convertYuv420)
{
    std::unique_ptr<IImageProcessing> second;
    if (convertYuv420)
        second = std::make_unique<Yuv420ImageProcessing>();
    else
        second = std::make_unique<CopyProcessing>();
    return std::make_unique<AP1302ImageProcessing>(std::make_unique<CopyProcessing>(), std::move(second));
}

TEST(AP1302ImageProcessing, ConvertsNv12WhereThePipelineAsksAndCopiesItElsewhere)
{
    const uint32_t width = 64;
    const uint32_t height = 4;
    const uint64_t payload = uint64_t{width} * height * 3 / 2;
    const std::vector<uint8_t> source = testing_support::RandomBytes(payload);
    for (bool convertYuv420 : {true, false}) {
        SCOPED_TRACE(convertYuv420 ? "with the conversion" : "without the conversion");
        auto processing = MakeProcessing(convertYuv420);
        processing->Configure({width, height, V4L2_PIX_FMT_NV12, payload},
                              {width, height, Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, payload});
        GuardedBuffer destination(payload);
        EXPECT_TRUE(processing->Process(source.data(), destination.data(), source.size()));
        EXPECT_EQ(destination.Contents(),
                  convertYuv420 ? testing_support::ReferenceNv12(source.data(), width, height) : source);
        EXPECT_TRUE(destination.GuardIntact());
    }
}

TEST(AP1302ImageProcessing, CopiesFourTwoTwoFramesUpToThePayloadSize)
{
    auto processing = MakeProcessing(true);
    processing->Configure({4, 2, V4L2_PIX_FMT_UYVY, 16}, {4, 2, Pfnc::YUV422_8_UYVY, 16});
    const std::vector<uint8_t> source = testing_support::RandomBytes(24);
    GuardedBuffer destination(16);
    EXPECT_TRUE(processing->Process(source.data(), destination.data(), source.size()));
    EXPECT_EQ(destination.Contents(), std::vector<uint8_t>(source.begin(), source.begin() + 16));
    EXPECT_TRUE(destination.GuardIntact());
}

// The copy step refuses different geometries of source and destination, for
// the 4:2:2 pairs and for NV12 without the conversion; the refused step is
// not made active.
TEST(AP1302ImageProcessing, CopyStepRefusesGeometryMismatches)
{
    struct Case {
        uint32_t destinationPfnc;
        uint32_t sourceFourcc;
        uint32_t destinationWidth;
        uint32_t destinationHeight;
        const char *message;
    };
    const Case cases[] = {
        {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY, 6, 2, "dstImageProperties.width != srcImageProperties.width"},
        {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV, 4, 4, "dstImageProperties.height != srcImageProperties.height"},
        {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12, 6, 4,
         "dstImageProperties.width != srcImageProperties.width"},
        {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12, 4, 4,
         "dstImageProperties.height != srcImageProperties.height"},
    };
    const std::vector<uint8_t> source = testing_support::RandomBytes(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        auto processing = MakeProcessing(false);
        processing->Configure({4, 2, V4L2_PIX_FMT_UYVY, 16}, {4, 2, Pfnc::YUV422_8_UYVY, 16});
        try {
            processing->Configure({4, 2, c.sourceFourcc, 16},
                                  {c.destinationWidth, c.destinationHeight, c.destinationPfnc, 16});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        GuardedBuffer destination(16);
        EXPECT_FALSE(processing->Process(source.data(), destination.data(), source.size()));
        EXPECT_TRUE(destination.Untouched());
    }
}

} // namespace
