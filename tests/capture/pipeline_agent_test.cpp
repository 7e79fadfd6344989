#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/integer_utilities.h"
#include "capture/pfnc.h"
#include "capture/pipeline/imx8mp_isi/imx8mp_isi.h"
#include "capture/pipeline/nvidia_tegra/nvidia_tegra.h"
#include "capture/pipeline_agent.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::camerasOnly;
using testing_support::OnBoard;

// A handler with fixed limits that records which formats it was asked about.
class FixedHandler : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "fixed"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &) override { return {}; }
    uint32_t GetWidthAlignment(const std::string &path) override
    {
        alignmentPaths.push_back(path);
        return widthAlignment;
    }
    uint32_t GetMaxWidth() override { return maxWidth; }
    uint32_t GetMaxHeight() override { return maxHeight; }
    bool IsPixelFormatSupported(uint32_t code, const std::string &path) override
    {
        asked.push_back(code);
        alignmentPaths.push_back(path);
        return code == Pfnc::YUV422_8;
    }

    uint32_t widthAlignment = 1;
    uint32_t maxWidth = kNoLimit;
    uint32_t maxHeight = kNoLimit;
    std::vector<uint32_t> asked;
    std::vector<std::string> alignmentPaths;
};

const SizeConstraints kSensor = {16, 4208, 4, 16, 3120, 2};

void expectConstraints(const SizeConstraints &actual, const SizeConstraints &expected)
{
    EXPECT_EQ(actual.minWidth, expected.minWidth);
    EXPECT_EQ(actual.maxWidth, expected.maxWidth);
    EXPECT_EQ(actual.widthIncrement, expected.widthIncrement);
    EXPECT_EQ(actual.minHeight, expected.minHeight);
    EXPECT_EQ(actual.maxHeight, expected.maxHeight);
    EXPECT_EQ(actual.heightIncrement, expected.heightIncrement);
}

TEST(PipelineAgent, TegraNv12AlignmentGovernsTheWidth)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra186, camerasOnly(1)));
    PlatformPipelineHandlerNvidiaTegra186 handler;
    PipelineAgent agent(&handler, "/dev/video0", "/dev/video0");
    expectConstraints(agent.GetSizeConstraints(kSensor), {256, 4096, 256, 16, 3120, 2});
}

TEST(PipelineAgent, IsiLimitCapsTheWidth)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(2)));
    PlatformPipelineHandlerImx8mpIsi handler;
    PipelineAgent agent(&handler, "/dev/video1", "/dev/v4l-subdev0");
    expectConstraints(agent.GetSizeConstraints({1, 4208, 1, 1, 3120, 1}), {1, 2048, 1, 1, 3120, 1});
}

TEST(PipelineAgent, MergesLimitsAndIncrements)
{
    struct Case {
        const char *name;
        uint32_t alignment, maxWidth, maxHeight;
        SizeConstraints camera;
        SizeConstraints expected;
    };
    const Case cases[] = {
        {"no pipeline limits", 1, 0xFFFFFFFF, 0xFFFFFFFF, kSensor, kSensor},
        {"camera increment 0", 1, 0xFFFFFFFF, 0xFFFFFFFF, {16, 4208, 0, 16, 3120, 0}, {0, 0, 0, 0, 0, 0}},
        {"pipeline alignment 0", 0, 0xFFFFFFFF, 0xFFFFFFFF, kSensor, {0, 0, 0, 16, 3120, 2}},
        {"common multiple of 6 and 4", 6, 1920, 1080, kSensor, {24, 1920, 12, 16, 1080, 2}},
        {"minimum above maximum stays so", 64, 100, 10, {90, 4208, 4, 16, 3120, 2}, {128, 64, 64, 16, 10, 2}},
        {"common multiple beyond 32 bits",
         0x10000,
         0xFFFFFFFF,
         0xFFFFFFFF,
         {1, 0xFFFFFFFF, 0x10001, 16, 3120, 2},
         {0, 0, 0, 16, 3120, 2}},
        {"rounded minimum beyond 32 bits",
         256,
         0xFFFFFFFF,
         0xFFFFFFFF,
         {0xFFFFFF01, 0xFFFFFFFF, 1, 16, 3120, 2},
         {0, 0, 0, 16, 3120, 2}},
        {"minimum on the last multiple",
         256,
         0xFFFFFFFF,
         0xFFFFFFFF,
         {0xFFFFFE01, 0xFFFFFFFF, 1, 16, 3120, 2},
         {0xFFFFFF00, 0xFFFFFF00, 256, 16, 3120, 2}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FixedHandler handler;
        handler.widthAlignment = testCase.alignment;
        handler.maxWidth = testCase.maxWidth;
        handler.maxHeight = testCase.maxHeight;
        PipelineAgent agent(&handler, "/dev/video3", "/dev/v4l-subdev1");
        expectConstraints(agent.GetSizeConstraints(testCase.camera), testCase.expected);
        EXPECT_EQ(handler.alignmentPaths, std::vector<std::string>{"/dev/video3"}) << "the capture node";
    }
}

TEST(PipelineAgent, FilterAsksThePipelineOnlyAboutAvailableFormats)
{
    FixedHandler handler;
    PipelineAgent agent(&handler, "/dev/video3", "/dev/v4l-subdev1");
    const std::vector<uint32_t> codes = {Pfnc::YUV422_8, Pfnc::YUV422_8_UYVY, Pfnc::YUV422_8, Pfnc::Mono12};

    std::vector<bool> result(4, true);
    agent.FilterPixelFormats({false, false, false, false}, codes, result);
    EXPECT_EQ(result, std::vector<bool>(4, false));
    EXPECT_TRUE(handler.asked.empty());

    agent.FilterPixelFormats({true, true, false, true}, codes, result);
    EXPECT_EQ(result, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(handler.asked, (std::vector<uint32_t>{Pfnc::YUV422_8, Pfnc::YUV422_8_UYVY, Pfnc::Mono12}));
}

TEST(IntegerUtilities, RoundingToMultiples)
{
    EXPECT_EQ(RoundUpToMultiple(0, 8), 0u);
    EXPECT_EQ(RoundUpToMultiple(9, 8), 16u);
    EXPECT_EQ(RoundUpToMultiple(16, 8), 16u);
    EXPECT_EQ(RoundUpToMultiple(9, 0), 0u);
    EXPECT_EQ(RoundUpToMultiple(0xFFFFFFFF, 2), 0u) << "no multiple fits in 32 bits";
    EXPECT_EQ(RoundUpToMultiple(0xFFFFFFFF, 7), 0u) << "no multiple fits in 32 bits";
    EXPECT_EQ(RoundUpToMultiple(0xFFFFFFF0, 7), 0xFFFFFFF5u);
    EXPECT_EQ(RoundDownToMultiple(15, 8), 8u);
    EXPECT_EQ(RoundDownToMultiple(15, 0), 0u);
    EXPECT_EQ(LeastCommonMultiple(6, 4), 12u);
    EXPECT_EQ(LeastCommonMultiple(0, 4), 0u);
    EXPECT_EQ(LeastCommonMultiple(256, 4), 256u);
    EXPECT_EQ(LeastCommonMultiple(0x10001, 0x10000), 0u) << "the multiple does not fit in 32 bits";
    EXPECT_EQ(LeastCommonMultiple(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(GreatestCommonDivisor(12, 18), 6u);
}

TEST(IntegerUtilities, ScaledProductsAndQuotients)
{
    const uint32_t big = 0xFFFFFFFF;
    EXPECT_EQ(MulDiv(big, big, big), big) << "the product is formed in 64 bits";
    EXPECT_EQ(MulDiv(7, 3, 0), 0u);
    EXPECT_EQ(MulMulDiv(1000, 1000, 1000, 1000000), 1000u);
    EXPECT_EQ(MulDivCeil(10, 3, 4), 8u);
    EXPECT_EQ(MulDivCeil(10, 3, 0), 0u);
    EXPECT_EQ(MulDivRoundUpToMultiple(10, 3, 2, 4), 16u);
    EXPECT_EQ(MulDivRoundDownToMultiple(10, 3, 2, 4), 12u);
    EXPECT_EQ(MulDivRound(10, 3, 4), 8u);
    EXPECT_EQ(MulDivRound(9, 3, 4), 7u);
    EXPECT_EQ(MulShiftRound(3, 1, 1), 2u);
    EXPECT_EQ(MulShiftRound(5, 1, 65), 3u) << "the shift is taken modulo 64";
    EXPECT_EQ(MulShiftRound(5, 7, 0), 35u);
    EXPECT_EQ(MulShiftRound(big, big, 63), 2u) << "the rounding half does not wrap 64 bits";
    EXPECT_EQ(MulDivRoundUpToMultiple(big, big, big, big), big) << "the rounding sum does not wrap";
    EXPECT_EQ(DivCeil(10, 4), 3u);
    EXPECT_EQ(DivCeil(big, 2), 0x80000000u) << "the rounding sum does not wrap";
    EXPECT_EQ(DivRoundUpToMultiple(10, 2, 3), 6u);
    EXPECT_EQ(DivRoundDownToMultiple(10, 2, 3), 3u);
    EXPECT_EQ(DivRoundDownToMultiple(10, 0, 3), 0u);
    EXPECT_EQ(ProductDivCeil({1920, 1080, 2}, {4096}), 1013u);
    EXPECT_EQ(ProductDivCeil({big, big}, {big}), big);
    EXPECT_EQ(ProductDivCeil({big, big}, {big, big}), 1u) << "the rounding sum does not wrap";
}

TEST(IntegerUtilities, FixedPointLogarithms)
{
    struct Case {
        uint32_t x, n;
        int32_t log2, ln, log10;
    };
    const Case cases[] = {
        {1u << 16, 16, 0, 0, 0},
        {2u << 16, 16, 65536, 45426, 19728},
        {1u << 15, 16, -65536, -45427, -19729},
        {3u << 16, 16, 103872, 71998, 31268},
        {10u << 16, 16, 217705, 150901, 65535},
        {1, 16, -1048576, -726818, -315653},
        {0xFFFFFFFF, 16, 1048575, 726816, 315652},
        {0, 16, INT32_MIN, -1488522236, -646456993},
        {5, 0, 0x7FFFFFFF, 1488522235, 646456992},
        {5, 32, 0x7FFFFFFF, 1488522235, 646456992},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " with " + std::to_string(c.n) + " fractional bits");
        EXPECT_EQ(Log2Fixed(c.x, c.n), c.log2);
        EXPECT_EQ(LnFixed(c.x, c.n), c.ln);
        EXPECT_EQ(Log10Fixed(c.x, c.n), c.log10);
    }
}

TEST(IntegerUtilities, Log2WithThirtyOneFractionalBitsEndsAndSaturates)
{
    struct Case {
        uint32_t x;
        int32_t log2;
    };
    const Case cases[] = {
        {1u << 31, 0},  {1u << 30, INT32_MIN},   {1, INT32_MIN},
        {2, INT32_MIN}, {0xFFFFFFFF, INT32_MAX}, {3u << 30, 1256197404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Log2Fixed(c.x, 31), c.log2);
    }
}

} // namespace
