#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/firmware/isp_firmware.h"
#include "data/isp_firmware_data.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

// The reads that decide, as the ISP answers them cold.
const Strings ColdReads = {"R 0x0000=0x265", "R 0x0004=0x6", "R 0x0042=0x0", "R 0x6002=0x0", "R 0x6134=0x0"};

// The PLL set-up of the 444.0 row between the stage handshakes 1 and 2.
const Strings PllSetUp444 = {"W 0x6002=0x1",      "R 0x6002=0x1",     "W 0x6024=0x300000", "W 0x602c=0x2f0301",
                             "W 0x6038=0x250301", "W 0x2050=0x10003", "W 0x2054=0x10003",  "W 0x2058=0x10000",
                             "W 0x205c=0x30003",  "W 0x2064=0x30000", "W 0x2068=0x10003",  "W 0x206c=0x7c",
                             "W 0x2070=0x2d",     "W 0x2074=0x100ff", "W 0x6002=0x2",      "R 0x6002=0x2"};

Strings concat(std::initializer_list<Strings> parts)
{
    Strings result;
    for (const auto &part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

TEST(ChunkList, CutsTheImageAtTheFirstStageAndAtEvery8KiB)
{
    using IspFirmware::Chunk;
    std::vector<Chunk> expected = {{1016, 0}, {7176, 1016}};
    for (std::uint64_t offset = 8192; offset <= 57344; offset += 8192)
        expected.push_back({8192, offset});
    expected.push_back({8136, 65536});
    EXPECT_EQ(IspFirmware::chunkList(1016, 73672), expected);

    EXPECT_EQ(IspFirmware::chunkList(0, 8193), (std::vector<Chunk>{{8192, 0}, {1, 8192}}));
    EXPECT_EQ(IspFirmware::chunkList(8193, 8193), (std::vector<Chunk>{{8192, 0}, {1, 8192}}));
    EXPECT_EQ(IspFirmware::chunkList(8192, 16384), (std::vector<Chunk>{{8192, 0}, {8192, 8192}}));
    EXPECT_TRUE(IspFirmware::chunkList(0, 0).empty());
}

TEST_F(UploadTest, AFreshUploadWritesTheChunksWithThePllSetUpAfterTheFirstStage)
{
    const TestFirmware firmware(73672, 1016);
    ASSERT_TRUE(load(firmware));

    Strings chunks = {"bootdata 0x83f8+7176"};
    for (int i = 0; i < 7; ++i)
        chunks.push_back("bootdata 0x8000+8192");
    chunks.push_back("bootdata 0x8000+8136");
    const Strings end = {"W 0x6002=0xffff", "R 0x6002=0xffff", "R 0x6134=" + hex(firmware.GetChecksum())};
    EXPECT_EQ(story(model_.journal()),
              concat({ColdReads, {"W 0x6134=0x0", "bootdata 0x8000+1016"}, PllSetUp444, chunks, end}));
    EXPECT_EQ(model_.receivedImage(), firmware.GetImage());
    EXPECT_TRUE(model_.firmwareRunning());
    EXPECT_TRUE(model_.errors().empty()) << model_.errors().front();
}

// The embedded synthetic image boots the simulated ISP only where it is
// allowed, and is not uploaded again.
TEST_F(UploadTest, TheEmbeddedSyntheticImageBootsTheSimulatedIspWhereItIsAllowed)
{
    if (!EmbeddedIspFirmwareImage().synthetic)
        GTEST_SKIP() << "the simulated ISP's checksum fits the synthetic image only";
    const Ap1302Firmware &firmware = IspFirmware::getFirmware();
    EXPECT_THROW(IspFirmware::loadIspFirmware(bench_.isp(), bench_.csi()), std::runtime_error);
    EXPECT_FALSE(hasWrites(model_.journal()));
    EXPECT_TRUE(load(IspFirmware::embeddedUploadSources(SyntheticImageUpload::Allowed, clock_, {})));
    EXPECT_EQ(model_.receivedImage(), firmware.GetImage());
    EXPECT_FALSE(IspFirmware::loadIspFirmware(bench_.isp(), bench_.csi()));
    EXPECT_TRUE(model_.errors().empty());
}

// The synthetic image is not firmware: where it is refused, a cold ISP fails
// with a text that names the build's inputs, before anything is written; an
// ISP that already runs it is left as it is.
TEST_F(UploadTest, ARefusedSyntheticImageFailsAColdIspWithoutAWriteAndSkipsAWarmOne)
{
    const TestFirmware synthetic(3000, 1000);
    IspFirmware::UploadSources refused = sources(synthetic);
    refused.syntheticImage = true;
    const std::string error = errorTextOf([&] { load(refused); });
    EXPECT_EQ(error.rfind("ISP firmware upload refused: this build embeds no real ISP firmware", 0), 0u) << error;
    for (const char *input :
         {"PRODUCER_ISP_FIRMWARE_IMAGE", "PRODUCER_ISP_FIRMWARE_DESCRIPTOR", "PRODUCER_ISP_PLL_TABLE"})
        EXPECT_NE(error.find(input), std::string::npos) << input;
    EXPECT_EQ(story(model_.journal()), ColdReads);

    IspFirmware::UploadSources allowed = refused;
    allowed.syntheticImageUpload = SyntheticImageUpload::Allowed;
    ASSERT_TRUE(load(allowed));
    model_.clearJournal();
    EXPECT_FALSE(load(refused));
    EXPECT_FALSE(hasWrites(model_.journal()));
}

TEST_F(UploadTest, AFirstStageOfNothingSetsThePllUpFirstAndAWholeImageFirstStageNever)
{
    const TestFirmware noFirstStage(9000, 0);
    ASSERT_TRUE(load(noFirstStage));
    EXPECT_EQ(story(model_.journal()),
              concat({ColdReads,
                      {"W 0x6134=0x0"},
                      PllSetUp444,
                      {"bootdata 0x8000+8192", "bootdata 0x8000+808"},
                      {"W 0x6002=0xffff", "R 0x6002=0xffff", "R 0x6134=" + hex(noFirstStage.GetChecksum())}}));

    testing_support::SimulatedIsp other(clock_.modelClock());
    const TestFirmware wholeImage(9000, 9000);
    ASSERT_TRUE(IspFirmware::loadIspFirmware(other.isp(), other.csi(), {wholeImage, pllTable_, clock_}));
    EXPECT_EQ(story(other.model().journal()),
              concat({ColdReads,
                      {"W 0x6134=0x0", "bootdata 0x8000+8192", "bootdata 0x8000+808", "W 0x6002=0xffff",
                       "R 0x6002=0xffff", "R 0x6134=" + hex(wholeImage.GetChecksum())}}));
    EXPECT_EQ(other.model().receivedImage(), wholeImage.GetImage());
}

// Each row of the decision: what the ISP holds, and what the upload makes
// of it; a refusal writes nothing.
TEST_F(UploadTest, DecidesFromTheIdentityAndTheBootStateAndWritesNothingWhenItRefuses)
{
    const TestFirmware firmware(3000, 1000);
    const TestFirmware another(3001, 1000);
    const TestFirmware zeroChecksum(3000, 1000, 0);
    struct Case {
        const char *what;
        std::function<void(sim::IspModel &, IspSensor &)> prepare;
        const Ap1302Firmware &firmware;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"another chip version", [](sim::IspModel &m, IspSensor &) { m.setRegister(0x0000, 0x0264); }, firmware,
         "unknown ISP device"},
        {"another manufacturer", [](sim::IspModel &m, IspSensor &) { m.setRegister(0x0004, 0x0007); }, firmware,
         "unknown ISP device"},
        {"this firmware runs", [&](sim::IspModel &m, IspSensor &) { m.bootWith(firmware.GetImage()); }, firmware,
         "skipped"},
        {"another firmware runs", [&](sim::IspModel &m, IspSensor &) { m.bootWith(another.GetImage()); }, firmware,
         "ISP can't receive bootdata -- reset required"},
        {"boot finished without a firmware",
         [&](sim::IspModel &m, IspSensor &) {
             m.bootWith(firmware.GetImage());
             m.setRegister(0x0042, 0);
         },
         firmware, "ISP can't receive bootdata -- reset required"},
        {"stopped at stage 1",
         [](sim::IspModel &, IspSensor &isp) {
             isp.set_BOOTDATA_STAGE(1);
             isp.get_BOOTDATA_STAGE();
         },
         firmware, "ISP can't receive bootdata -- reset required"},
        {"an image with the checksum 0", [](sim::IspModel &, IspSensor &) {}, zeroChecksum,
         "ISP firmware has a checksum of ZERO -- action required!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SimulatedIsp bench(clock_.modelClock());
        c.prepare(bench.model(), bench.isp());
        bench.model().clearJournal();
        const std::string outcome = errorTextOf([&] {
            if (!IspFirmware::loadIspFirmware(bench.isp(), bench.csi(), {c.firmware, pllTable_, clock_}))
                throw std::runtime_error("skipped");
        });
        EXPECT_EQ(outcome, c.outcome);
        const auto journal = bench.model().journal();
        EXPECT_FALSE(hasWrites(journal));
        EXPECT_EQ(journal.size(), 5u) << "the five reads";
    }
}

TEST_F(UploadTest, ASkippedUploadSaysThatThePllWasNotReprogrammed)
{
    const TestFirmware firmware(3000, 1000);
    model_.bootWith(firmware.GetImage());
    EXPECT_FALSE(load(firmware));
    const Strings verbose = log_.texts(Level::Verbose);
    EXPECT_EQ(verbose.back(), "ISP firmware already running -- skipping upload");
    EXPECT_EQ(
        log_.texts(Level::Info),
        (Strings{"Expected-Lane-Datarate(Mbps): 912", "Min-Lane-Datarate(Mbps): 80", "Max-Lane-Datarate(Mbps): 1200",
                 "ISP firmware already running -- PLL not reprogrammed for 444Mbps: the ISP keeps the lane data "
                 "rate it was started with"}));
}

TEST_F(UploadTest, LogsTheRegistersTheRatesAndThePllSetUp)
{
    ScopedEnvironment rate("ISP_LANE_DATARATE", "82.5");
    const TestFirmware firmware(3000, 1000);
    ASSERT_TRUE(load(firmware));
    EXPECT_EQ(log_.texts(Level::Info),
              (Strings{"Expected-Lane-Datarate(Mbps): 82.5", "Min-Lane-Datarate(Mbps): 80",
                       "Max-Lane-Datarate(Mbps): 1200", "Actual-Lane-Datarate(Mbps): 81", "Csi::SetPll for 81Mbps",
                       "UserSupplied-Lane-Datarate(Mbps): 82.5", "Actual-Lane-Datarate(Mbps): 81"}));
    const Strings verbose = log_.texts(Level::Verbose);
    ASSERT_EQ(verbose.size(), 6u);
    EXPECT_EQ(Strings(verbose.begin(), verbose.begin() + 5),
              (Strings{"CHIP_VERSION_REG:       0x265", "MANUFACTURER_ID:        0x6", "FW_ID:                  0x0",
                       "BOOTDATA_STAGE:         0x0", "BOOTDATA_CHECKSUM:      0x0"}));
    EXPECT_EQ(verbose[5].rfind("Firmware upload time: ", 0), 0u);
    EXPECT_EQ(verbose[5].substr(verbose[5].size() - 2), " s");
}

// The row chosen is the last one not above the rate; one more than 1 % below
// the rate is warned of with both rates.
TEST_F(UploadTest, ARowMoreThanOnePercentBelowTheRateIsWarnedOf)
{
    const std::string distant = "Lane datarate ";
    const std::string serves = "Mbps has no row within 1% in the CSI PLL table: the row for ";
    const struct {
        const char *rate;
        Strings warnings;
    } cases[] = {
        {"444", {}},
        {"448.4", {}},
        {"448.5", {distant + "448.5" + serves + "444Mbps serves it"}},
        {"81.8", {}},
        {"82.5", {distant + "82.5" + serves + "81Mbps serves it"}},
        {"1200", {}},
    };
    const TestFirmware firmware(3000, 1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        ScopedEnvironment rate("ISP_LANE_DATARATE", c.rate);
        log_.clear();
        load(firmware);
        EXPECT_EQ(log_.texts(Level::Warning), c.warnings);
    }
}

// The synthetic image programs no real PLL: the distant row is only told.
TEST_F(UploadTest, ADistantRowIsOnlyToldWithTheSyntheticImage)
{
    const TestFirmware firmware(3000, 1000);
    IspFirmware::UploadSources synthetic = sources(firmware);
    synthetic.syntheticImage = true;
    synthetic.syntheticImageUpload = SyntheticImageUpload::Allowed;
    ScopedEnvironment rate("ISP_LANE_DATARATE", "448.5");
    ASSERT_TRUE(load(synthetic));
    EXPECT_TRUE(log_.texts(Level::Warning).empty());
    const Strings info = log_.texts(Level::Info);
    EXPECT_NE(std::find(info.begin(), info.end(),
                        "Lane datarate 448.5Mbps has no row within 1% in the CSI PLL table: the row for 444Mbps "
                        "serves it"),
              info.end());
}

TEST_F(UploadTest, TheBootPollsYieldBetweenReadsAndTimeOut)
{
    const TestFirmware firmware(3000, 1000);
    model_.setStageEchoDelay(3);
    ASSERT_TRUE(load(firmware));
    EXPECT_EQ(clock_.yields(), 3u * 3u) << "three handshakes, each polled four times";
    EXPECT_EQ(clock_.sleeps(), 0u);

    testing_support::SimulatedIsp silent(clock_.modelClock());
    silent.model().setStageEchoDelay(sim::IspBootLoader::NeverEchoes);
    EXPECT_EQ(errorTextOf([&] {
                  IspFirmware::loadIspFirmware(silent.isp(), silent.csi(), {firmware, pllTable_, clock_});
              }),
              "ISP firmware upload boot stage timeout");

    testing_support::SimulatedIsp damaging(clock_.modelClock());
    damaging.model().corruptUploadAt(1500);
    const std::string error = errorTextOf([&] {
        IspFirmware::loadIspFirmware(damaging.isp(), damaging.csi(), {firmware, pllTable_, clock_});
    });
    const unsigned reported = damaging.model().registerValue(0x6134);
    EXPECT_NE(reported, firmware.GetChecksum());
    EXPECT_EQ(error,
              "ISP firmware checksum mismatch or timed out: " + hex(reported) + " != " + hex(firmware.GetChecksum()));
}

TEST_F(UploadTest, AFailedUploadLeavesTheIspPartlyLoadedAndTheNextCallDecidesAgain)
{
    const TestFirmware firmware(20000, 1000);
    model_.failAccess(40);
    EXPECT_THROW(load(firmware), std::runtime_error);
    EXPECT_EQ(model_.registerValue(0x6002), 2u) << "the last stage written";
    EXPECT_EQ(model_.registerValue(0x6134), 0u);
    EXPECT_EQ(errorTextOf([&] { load(firmware); }), "ISP can't receive bootdata -- reset required");
}

} // namespace
} // namespace camera_module_test
