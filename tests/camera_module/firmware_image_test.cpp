#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera_module/firmware/ap1302_firmware.h"
#include "data/isp_firmware_data.h"
#include "sim/camera/isp_boot_checksum.h"

namespace {

namespace fs = std::filesystem;

TEST(FirmwareImageHolder, IsOneInstanceHoldingOneCopyOfTheEmbeddedImage)
{
    const Ap1302Firmware &first = IspFirmware::getFirmware();
    const Ap1302Firmware &second = IspFirmware::getFirmware();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first.GetImage(), &second.GetImage());

    const EmbeddedIspFirmware &embedded = EmbeddedIspFirmwareImage();
    const auto &image = first.GetImage();
    EXPECT_EQ(image, std::vector<uint8_t>(embedded.bytes, embedded.bytes + embedded.size));
    EXPECT_EQ(image.capacity(), image.size());
    EXPECT_STREQ(first.GetModelName(), "kwM3800-25xne");
    EXPECT_NE(first.GetChecksum(), 0);
    EXPECT_LE(first.GetFirstStageLength(), image.size());
    EXPECT_EQ(first.GetChecksum(), embedded.checksum);
}

TEST(FirmwareImageHolder, TheSyntheticImageHasTheLayoutOfTheRealOneAndTheSimulatedIspsChecksum)
{
    const EmbeddedIspFirmware &embedded = EmbeddedIspFirmwareImage();
    if (!embedded.synthetic)
        GTEST_SKIP() << "the build embeds " << embedded.origin;
    const Ap1302Firmware &firmware = IspFirmware::getFirmware();
    const auto &image = firmware.GetImage();
    EXPECT_EQ(image.size(), 73672u);
    EXPECT_EQ(firmware.GetFirstStageLength(), 1016u);
    EXPECT_EQ(firmware.GetChecksum(), sim::ispBootChecksum(image.data(), image.size()));
    EXPECT_EQ(firmware.GetReserved1(), 400u);
    EXPECT_EQ(firmware.GetReserved6(), 0x300000u);
    EXPECT_LT(firmware.GetReserved3(), 0);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 30), "SYNTHETIC ISP FIRMWARE IMAGE F");
}

// The build refuses an image whose descriptor does not fit it.
class FirmwareBuildInput : public ::testing::Test {
protected:
    FirmwareBuildInput()
    {
        std::string pattern = (fs::temp_directory_path() / "isp_firmware_XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::ofstream(dir_ / "image.bin", std::ios::binary) << std::string(100, '\x5a');
    }
    ~FirmwareBuildInput() override { fs::remove_all(dir_); }

    struct Outcome {
        int exitCode;
        std::string output;
    };

    Outcome generate(const std::string &descriptor)
    {
        std::ofstream(dir_ / "image.txt") << descriptor;
        const std::string command = std::string(ISP_FIRMWARE_PYTHON) + " " + ISP_FIRMWARE_GENERATOR + " --image " +
                                    (dir_ / "image.bin").string() + " --descriptor " + (dir_ / "image.txt").string() +
                                    " --pll-table " + ISP_PLL_TABLE + " --output " + (dir_ / "out.cpp").string() +
                                    " 2>&1";
        Outcome outcome{-1, {}};
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return outcome;
        std::array<char, 512> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe))
            outcome.output += buffer.data();
        const int status = pclose(pipe);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    static std::string descriptor(const std::string &size, const std::string &firstStage, const std::string &checksum)
    {
        return "model = kwM3800-25xne\nsize = " + size + "\nfirst_stage_length = " + firstStage +
               "\nchecksum = " + checksum + "\nbuild_date = 1-2-2003 04:05:06\nreserved1 = 400\n" +
               "reserved3 = -7\nreserved6 = 0x300000\n";
    }

    fs::path dir_;
};

TEST_F(FirmwareBuildInput, AnImageWithAFittingDescriptorIsEmbedded)
{
    const Outcome outcome = generate(descriptor("100", "40", "0xBEEF"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("embedding image " + (dir_ / "image.bin").string() +
                                  " (100 bytes, first stage 40 bytes, checksum 0xbeef)"),
              std::string::npos)
        << outcome.output;
}

TEST_F(FirmwareBuildInput, ADescriptorThatDoesNotFitTheImageIsRefused)
{
    struct Case {
        std::string descriptor;
        std::string error;
    };
    const std::vector<Case> cases = {
        {descriptor("101", "40", "0xBEEF"), "size 101 differs from the image's 100 bytes"},
        {descriptor("100", "101", "0xBEEF"), "first_stage_length 101 exceeds the image"},
        {descriptor("100", "40", "0"), "checksum 0 is not a non-zero 16-bit number"},
        {descriptor("100", "40", "0x10000"), "checksum 65536 is not a non-zero 16-bit number"},
        {"size = 100\n", "missing model, first_stage_length, checksum, build_date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome outcome = generate(c.descriptor);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.error), std::string::npos) << outcome.output;
    }
}

} // namespace
