#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/camera/isp_boot_checksum.h"
#include "sim/camera/isp_model.h"
#include "tests/sim/simulated_isp.h"

namespace {

using namespace std::chrono_literals;
using sim::IspAccess;
using sim::IspModel;
using testing_support::ManualTime;
using testing_support::SimulatedIsp;

constexpr auto Read = IspAccess::Operation::Read;
constexpr auto Write = IspAccess::Operation::Write;

std::vector<uint8_t> imageOf(std::size_t length)
{
    std::vector<uint8_t> image(length);
    for (std::size_t i = 0; i < length; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return image;
}

class IspModelTest : public ::testing::Test {
protected:
    ManualTime time_;
    SimulatedIsp bench_{time_.clock()};
    IspModel &model_ = bench_.model();
    IspSensor &isp_ = bench_.isp();
};

TEST(IspBootChecksum, IsTheCrc16OfTheBytesInOrder)
{
    const std::string check = "123456789";
    EXPECT_EQ(sim::ispBootChecksum(reinterpret_cast<const uint8_t *>(check.data()), check.size()), 0x29B1);
    EXPECT_EQ(sim::ispBootChecksum(nullptr, 0), 0xFFFF);
}

TEST_F(IspModelTest, StartsColdWithItsIdentityAndTheSensorSize)
{
    EXPECT_EQ(isp_.get_CHIP_VERSION_REG(), 0x0265);
    EXPECT_EQ(isp_.get_MANUFACTURER_ID(), 0x0006);
    EXPECT_EQ(isp_.get_FW_ID(), 0);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0);
    EXPECT_EQ(isp_.get_SENSOR_WIDTH_PHY(), 4208);
    EXPECT_EQ(isp_.get_SENSOR_HEIGHT(), 3120);
    EXPECT_FALSE(model_.firmwareRunning());
    EXPECT_FALSE(model_.isStalled());
    EXPECT_TRUE(model_.errors().empty());
}

TEST_F(IspModelTest, RegistersAreBigEndianOnTheBusAndJournaledInOrder)
{
    isp_.set_REG_6024(48.0);
    isp_.set_PLL_0_DIV(0x001A0100);
    isp_.set_BOOTDATA_CHECKSUM(0x1234);
    uint8_t bytes[4] = {};
    ASSERT_TRUE(model_.read(0x6024, bytes, 4));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x00, 0x30, 0x00, 0x00}));
    EXPECT_EQ(isp_.get_BOOTDATA_CHECKSUM(), 0x1234);
    EXPECT_EQ(model_.journal(), (std::vector<IspAccess>{{Write, 0x6024, 32, 0x00300000},
                                                        {Write, 0x602C, 32, 0x001A0100},
                                                        {Write, 0x6134, 16, 0x1234},
                                                        {Read, 0x6024, 32, 0x00300000},
                                                        {Read, 0x6134, 16, 0x1234}}));
}

TEST_F(IspModelTest, RefusesAccessesThatDoNotCoverExactlyOneRegister)
{
    struct Case {
        const char *what;
        std::function<void(mcm::BusDevice &)> access;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"32-bit write of a 16-bit register", [](mcm::BusDevice &bus) { bus.write32(0x6002, 1); },
         "write: 32-bit access to the 16-bit register BOOTDATA_STAGE at 0x6002"},
        {"16-bit write of a 32-bit register", [](mcm::BusDevice &bus) { bus.write16(0x6024, 1); },
         "write: 16-bit access to the 32-bit register REG_6024 at 0x6024"},
        {"low half of a 32-bit register alone",
         [](mcm::BusDevice &bus) {
             uint16_t v;
             bus.read16(0x6026, &v);
         },
         "read: no register starts at 0x6026"},
        {"write to a status register", [](mcm::BusDevice &bus) { bus.write16(0x0042, 1); },
         "write to the read-only register FW_ID at 0x0042"},
        {"read of the bootdata window",
         [](mcm::BusDevice &bus) {
             uint16_t v;
             bus.read16(0x8000, &v);
         },
         "read of the bootdata window at 0x8000"},
        {"16-bit access to the advanced window", [](mcm::BusDevice &bus) { bus.write16(0xE000, 1); },
         "write: 16-bit access to the 32-bit advanced register at 0xe000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = model_.errors().size();
        EXPECT_THROW(c.access(bench_.bus()), std::runtime_error);
        ASSERT_EQ(model_.errors().size(), before + 1);
        EXPECT_EQ(model_.errors().back(), c.error);
        EXPECT_TRUE(model_.journal().back().refused);
    }
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0) << "a refused write changes nothing";
}

TEST_F(IspModelTest, A32BitRegisterIsReadAsItsTwoHalvesAndAHalfAloneIsAnError)
{
    isp_.set_PLL_1_DIV(0x00140101);
    model_.clearJournal();
    EXPECT_EQ(isp_.get_PLL_1_DIV(), 0x00140101u);
    EXPECT_TRUE(model_.errors().empty());
    EXPECT_EQ(model_.journal(), (std::vector<IspAccess>{{Read, 0x6038, 32, 0x00140101}}));

    uint16_t high = 0;
    bench_.bus().read16(0x6038, &high);
    EXPECT_EQ(high, 0x0014) << "the bus cannot tell yet";
    EXPECT_EQ(model_.errors(),
              (std::vector<std::string>{"read: 16-bit access to the 32-bit register PLL_1_DIV at 0x6038"}));
    EXPECT_TRUE(model_.journal().back().refused);
}

TEST_F(IspModelTest, TheBootLoaderRebuildsTheImageAndReportsItsChecksumAtTheEnd)
{
    const auto image = imageOf(8192 + 1000);
    model_.setStageEchoDelay(2);
    bench_.bus().writeBlock(0x8000, image.data(), 1016);
    isp_.set_BOOTDATA_STAGE(1);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 1) << "echoed after two polls";
    bench_.bus().writeBlock(0x83F8, image.data() + 1016, 8192 - 1016);
    bench_.bus().writeBlock(0x8000, image.data() + 8192, 1000);
    isp_.set_BOOTDATA_CHECKSUM(0);
    isp_.set_BOOTDATA_STAGE(0xFFFF);
    EXPECT_EQ(isp_.get_FW_ID(), 0) << "not booted before the stage is echoed";
    while (isp_.get_BOOTDATA_STAGE() != 0xFFFF) {
    }
    EXPECT_NE(isp_.get_FW_ID(), 0);
    EXPECT_EQ(isp_.get_BOOTDATA_CHECKSUM(), sim::ispBootChecksum(image.data(), image.size()));
    EXPECT_EQ(model_.receivedImage(), image);
    EXPECT_EQ(isp_.get_ATM_CTRL(), 0x043F) << "the firmware's start value";
    EXPECT_TRUE(model_.errors().empty());
}

TEST_F(IspModelTest, TheBootLoaderRefusesBytesOutOfOrderAcrossTheWindowEndAndAfterTheBoot)
{
    const auto image = imageOf(200);
    EXPECT_THROW(bench_.bus().writeBlock(0x9FF0, image.data(), 32), std::runtime_error);
    EXPECT_EQ(model_.errors().back(), "bootdata write of 32 bytes at 0x9ff0 crosses the end of the window at 0xa000");
    bench_.bus().writeBlock(0x8000, image.data(), 100);
    EXPECT_THROW(bench_.bus().writeBlock(0x8000, image.data() + 100, 100), std::runtime_error);
    EXPECT_EQ(model_.errors().back(), "bootdata written to 0x8000 where the image continues at 0x8064");
    model_.bootWith(image);
    EXPECT_THROW(bench_.bus().writeBlock(0x8000, image.data(), 100), std::runtime_error);
    EXPECT_EQ(model_.errors().back(), "bootdata written to 0x8000 while the firmware runs");
}

TEST_F(IspModelTest, ACorruptedUploadReportsAnotherChecksum)
{
    const auto image = imageOf(300);
    model_.corruptUploadAt(123);
    bench_.bus().writeBlock(0x8000, image.data(), image.size());
    isp_.set_BOOTDATA_STAGE(0xFFFF);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0xFFFF);
    EXPECT_NE(isp_.get_BOOTDATA_CHECKSUM(), sim::ispBootChecksum(image.data(), image.size()));
    auto received = model_.receivedImage();
    EXPECT_NE(received[123], image[123]);
    received[123] = image[123];
    EXPECT_EQ(received, image);
}

TEST_F(IspModelTest, AStageThatIsNeverEchoedKeepsTheOldOne)
{
    model_.setStageEchoDelay(sim::IspBootLoader::NeverEchoes);
    isp_.set_BOOTDATA_STAGE(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0);
}

TEST_F(IspModelTest, AWarmIspRunsTheFirmwareItWasGiven)
{
    const auto image = imageOf(500);
    model_.bootWith(image);
    EXPECT_NE(isp_.get_FW_ID(), 0);
    EXPECT_EQ(isp_.get_BOOTDATA_STAGE(), 0xFFFF);
    EXPECT_EQ(isp_.get_BOOTDATA_CHECKSUM(), sim::ispBootChecksum(image.data(), image.size()));
    EXPECT_TRUE(model_.firmwareRunning());
}

TEST_F(IspModelTest, AStallChangeIsBusyForTheActionDurationThenFlipsTheStalledState)
{
    model_.setActionDuration(30ms);
    isp_.set_Sys_start_STALL_MODE(1);
    EXPECT_EQ(isp_.get_Sys_start_STALL_MODE(), 1);
    isp_.set_SYS_START_bit8(true);
    EXPECT_EQ(isp_.get_SYS_START_bit8(), 1);
    EXPECT_EQ(isp_.get_SYS_START_bit9(), 0);
    isp_.set_SYS_START_bit8(true); // lost: the ISP is busy
    time_.advance(30ms);
    EXPECT_EQ(isp_.get_SYS_START_bit8(), 0);
    EXPECT_EQ(isp_.get_SYS_START_bit9(), 1);
    EXPECT_TRUE(model_.isStalled());
    EXPECT_EQ(isp_.get_Sys_start_STALL_MODE(), 1) << "the mode stays stored";

    isp_.set_SYS_START_bit8(true);
    time_.advance(30ms);
    EXPECT_FALSE(model_.isStalled());
}

TEST_F(IspModelTest, StuckBusyBitsNeverClear)
{
    model_.setBusyStuck(IspModel::BusyBit::StallAction, true);
    model_.setBusyStuck(IspModel::BusyBit::RecordedData, true);
    model_.setBusyStuck(IspModel::BusyBit::DmaTransfer, true);
    isp_.set_SYS_START_bit8(true);
    time_.advance(1h);
    EXPECT_EQ(isp_.get_SYS_START_bit8(), 1);
    EXPECT_FALSE(model_.isStalled());
    EXPECT_EQ(isp_.get_ATOMIC_bit0(), 1);
    EXPECT_NE(isp_.get_Dma_ctrl_MODE(), 0);
}

TEST_F(IspModelTest, AnAtomicBracketIsBusyWhileOpenAndWhileItsDataIsWritten)
{
    model_.setActionDuration(5ms);
    EXPECT_EQ(isp_.get_ATOMIC_bit0(), 0);
    isp_.set_ATOMIC(1);
    time_.advance(1h);
    EXPECT_EQ(isp_.get_ATOMIC_bit0(), 1);
    isp_.set_ATOMIC(7);
    EXPECT_EQ(isp_.get_ATOMIC_bit0(), 1);
    time_.advance(5ms);
    EXPECT_EQ(isp_.get_ATOMIC_bit0(), 0);
}

TEST_F(IspModelTest, TheDmaEngineReadsAndWritesTheSensorsRegisters)
{
    model_.setActionDuration(10ms);
    const uint32_t streamingRegister = 0x0220301A; // interface word 0x0220, register 0x301A
    EXPECT_EQ(isp_.get_PRIMARY_SENSOR_SIP(), 0x0220);
    model_.setSensorRegister(0x301A, 0x0218);

    isp_.set_REG_60A8(2);
    isp_.set_REG_60A0(streamingRegister);
    isp_.set_REG_60A4(0x000060A4);
    isp_.set_DMA_CTRL(0x0032);
    EXPECT_EQ(isp_.get_Dma_ctrl_MODE(), 2);
    time_.advance(10ms);
    EXPECT_EQ(isp_.get_Dma_ctrl_MODE(), 0);
    EXPECT_EQ(isp_.get_REG_60A4(), 0x02180000u) << "left-aligned";

    isp_.set_REG_60A8(1);
    isp_.set_REG_60A0(streamingRegister);
    isp_.set_REG_60A4(0x000060A4);
    isp_.set_DMA_CTRL(0x0032);
    time_.advance(10ms);
    EXPECT_EQ(isp_.get_REG_60A4(), 0x02000000u) << "one byte: the high byte of the register";

    isp_.set_REG_60A8(2);
    isp_.set_REG_60A0(0x021C);
    isp_.set_REG_60A4(streamingRegister);
    isp_.set_DMA_CTRL(0x0301);
    time_.advance(10ms);
    EXPECT_EQ(isp_.get_Dma_ctrl_MODE(), 0);
    EXPECT_EQ(model_.sensorRegister(0x301A), 0x021C);
    EXPECT_TRUE(model_.errors().empty());
}

TEST_F(IspModelTest, TheDmaEngineRefusesWhatItCannotDo)
{
    isp_.set_REG_60A8(2);
    isp_.set_REG_60A0(0x0221301A);
    isp_.set_REG_60A4(0x000060A4);
    isp_.set_DMA_CTRL(0x0032);
    EXPECT_EQ(isp_.get_Dma_ctrl_MODE(), 0);
    ASSERT_EQ(model_.errors().size(), 1u);
    EXPECT_EQ(model_.errors().back(),
              "DMA sensor address word 0x221301a names interface 0x0221, the sensor is on 0x0220");

    model_.setActionDuration(10ms);
    isp_.set_REG_60A0(0x0220301A);
    isp_.set_DMA_CTRL(0x0032);
    EXPECT_THROW(isp_.set_DMA_CTRL(0x0032), std::runtime_error);
    EXPECT_EQ(model_.errors().back(), "DMA_CTRL 0x0032 written while a transfer runs");
}

TEST_F(IspModelTest, TheAdvancedWindowReachesTheRegistersAtItsBase)
{
    isp_.set_ADVANCED_BASE(0x002A0000);
    bench_.bus().write32(0xE000, 0x400);
    uint32_t value = 0;
    bench_.bus().read32(0xE000, &value);
    EXPECT_EQ(value, 0x400u);
    EXPECT_EQ(model_.advancedRegister(0x002A0000), 0x400u);
}

TEST_F(IspModelTest, AnInjectedBusFailureRefusesTheNthAccessOnly)
{
    model_.failAccess(2);
    EXPECT_EQ(isp_.get_CHIP_VERSION_REG(), 0x0265);
    EXPECT_THROW(isp_.get_CHIP_VERSION_REG(), std::runtime_error);
    EXPECT_EQ(isp_.get_CHIP_VERSION_REG(), 0x0265);
    EXPECT_EQ(
        model_.journal(),
        (std::vector<IspAccess>{{Read, 0x0000, 16, 0x0265}, {Read, 0x0000, 16, 0, true}, {Read, 0x0000, 16, 0x0265}}));
}

TEST_F(IspModelTest, TestsMaySetStatusRegistersAndTheIdentity)
{
    model_.setRegister(0x0000, 0x0264);
    model_.setRegister(0x00C6, 3000);
    model_.setRegister(0x0192, 0x0180);
    EXPECT_EQ(isp_.get_CHIP_VERSION_REG(), 0x0264);
    EXPECT_EQ(isp_.get_SENSOR_HEIGHT(), 3000);
    EXPECT_EQ(isp_.get_AE_GAIN(), 1.5);
}

TEST_F(IspModelTest, TheImageSourceChoosesWhatTheFramesShow)
{
    EXPECT_EQ(model_.scene(), sim::Scene::Camera()) << "the sensor at power-on";
    isp_.set_Sensor_select_TP_MODE(3);
    EXPECT_EQ(model_.scene(), sim::Scene::Camera()) << "a mode alone selects nothing";
    isp_.set_Sensor_select_SENSOR(0);
    EXPECT_EQ(model_.scene(), sim::Scene::TestImage(3));
    isp_.set_Sensor_select_TP_MODE(1);
    isp_.set_TP_R_COLOR(0xFFFF);
    isp_.set_TP_GR_COLOR(0x8000);
    isp_.set_TP_GB_COLOR(0x4000);
    isp_.set_TP_B_COLOR(0x1234);
    EXPECT_EQ(model_.scene(), sim::Scene::SolidColour(0xFF, 0x60, 0x12)) << "the mean of the two greens";
    isp_.set_Sensor_select_SENSOR(1);
    EXPECT_EQ(model_.scene(), sim::Scene::Camera());
    EXPECT_TRUE(model_.errors().empty());
}

} // namespace
