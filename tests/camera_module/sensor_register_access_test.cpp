#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/sensor_register_access.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

class SensorRegisterAccessTest : public SimulatedIspTest {
protected:
    SensorRegisterAccessTest() { model_.clearJournal(); }

    Strings accesses() { return story(model_.journal()); }

    SensorRegisterAccess sensor_{&bench_.isp(), clock_};
};

TEST_F(SensorRegisterAccessTest, ReadsAndWritesASensorRegisterThroughTheDmaEngine)
{
    model_.setSensorRegister(0x301A, 0x0218);
    EXPECT_EQ(sensor_.ReadSensorReg(0x301A), 0x0218);
    EXPECT_EQ(accesses(), (Strings{"R 0x604a=0x220", "R 0x60ac=0x0", "W 0x60a8=0x2", "W 0x60a0=0x220301a",
                                   "W 0x60a4=0x60a4", "W 0x60ac=0x32", "R 0x60ac=0x30", "R 0x60a4=0x2180000"}));
    model_.clearJournal();
    sensor_.WriteSensorReg(0x301A, 0x0004);
    EXPECT_EQ(accesses(), (Strings{"R 0x604a=0x220", "R 0x60ac=0x30", "W 0x60a8=0x2", "W 0x60a0=0x4",
                                   "W 0x60a4=0x220301a", "W 0x60ac=0x301", "R 0x60ac=0x300"}));
    EXPECT_EQ(model_.sensorRegister(0x301A), 0x0004);
    EXPECT_EQ(log_.texts(Level::Debug), (Strings{"ReadSensorReg(0x301a)", "ReadSensorReg(0x301a) returns 0x218"}));
    EXPECT_EQ(log_.texts(Level::Verbose), (Strings{"WriteSensorReg(0x301a:0x4)"}));
    EXPECT_TRUE(model_.errors().empty());
}

TEST_F(SensorRegisterAccessTest, SwitchesTheStreamingBitOnlyWhenItDiffers)
{
    struct Case {
        uint16_t before;
        bool on;
        uint16_t after;
        bool written;
    };
    for (const Case &c : {Case{0x021C, true, 0x021C, false}, Case{0x0218, true, 0x021C, true},
                          Case{0x0004, false, 0x0000, true}, Case{0x0218, false, 0x0218, false}}) {
        SCOPED_TRACE(c.before);
        model_.setSensorRegister(0x301A, c.before);
        model_.clearJournal();
        sensor_.SetSensorStreaming(c.on);
        EXPECT_EQ(model_.sensorRegister(0x301A), c.after);
        const Strings done = accesses();
        EXPECT_EQ(std::count(done.begin(), done.end(), "W 0x60ac=0x32"), 1) << "one DMA read";
        EXPECT_EQ(std::count(done.begin(), done.end(), "W 0x60ac=0x301"), c.written ? 1 : 0);
    }
}

TEST_F(SensorRegisterAccessTest, ASensorWithOneDataByteIsReadAndWrittenByteWiseWithAWarning)
{
    model_.setRegister(0x604A, 0x0020);
    model_.setSensorRegister(0x301A, 0x1234);
    EXPECT_EQ(sensor_.ReadSensorReg(0x301A), 0x12) << "bits 31:24 of the data register";
    sensor_.WriteSensorReg(0x301A, 0x56);
    EXPECT_EQ(model_.sensorRegister(0x301A), 0x5634);
    EXPECT_EQ(model_.registerValue(0x60A8), 1u);
    EXPECT_EQ(log_.texts(Level::Warning),
              (Strings{"ReadSensorReg Unexpected sensor data width of 1 byte. Expected: 2",
                       "WriteSensorReg Unexpected sensor data width of 1 byte. Expected: 2"}));
}

TEST_F(SensorRegisterAccessTest, WaitsForABusyDmaEngineInTenMillisecondSteps)
{
    model_.setActionDuration(35ms);
    model_.setSensorRegister(0x301A, 0x0218);
    sensor_.SetSensorStreaming(true);
    EXPECT_EQ(model_.sensorRegister(0x301A), 0x021C);
    EXPECT_GE(clock_.sleeps(), 4u);
}

TEST_F(SensorRegisterAccessTest, ADmaEngineThatStaysBusyFailsTheAccess)
{
    model_.setBusyStuck(sim::IspModel::BusyBit::DmaTransfer, true);
    EXPECT_FALSE(sensor_.WaitForDmaIdle());
    EXPECT_EQ(clock_.sleeps(), 100u);
    EXPECT_EQ(errorTextOf([&] { sensor_.ReadSensorReg(0x301A); }), "Cannot read sensor register");
    EXPECT_EQ(errorTextOf([&] { sensor_.WriteSensorReg(0x301A, 1); }), "Cannot write sensor register");
    EXPECT_EQ(errorTextOf([&] { sensor_.SetSensorStreaming(false); }), "Cannot read sensor register");
    EXPECT_FALSE(hasWrites(model_.journal())) << "nothing reaches the DMA registers";
    const Strings errors = log_.texts(Level::Error);
    EXPECT_EQ(errors, (Strings{"ReadSensorReg(0x301a) Timeout 1, waiting for DMA idle",
                               "WriteSensorReg(0x301a) Timeout 1, waiting for DMA idle",
                               "ReadSensorReg(0x301a) Timeout 1, waiting for DMA idle"}));
    const Strings all = log_.texts();
    const auto timeout = std::find(all.begin(), all.end(), errors.front());
    ASSERT_NE(timeout, all.begin());
    EXPECT_EQ(*(timeout - 1), "WaitForDmaIdle Timeout, ctrlMode=0x1");
}

TEST_F(SensorRegisterAccessTest, ATransferThatNeverEndsFailsAfterProgrammingTheDmaEngine)
{
    model_.setActionDuration(24h);
    EXPECT_EQ(errorTextOf([&] { sensor_.ReadSensorReg(0x301A); }), "Cannot read sensor register");
    EXPECT_EQ(log_.texts(Level::Error), (Strings{"ReadSensorReg(0x301a) Timeout 2, waiting for DMA idle"}));
    EXPECT_EQ(model_.registerValue(0x60A0), 0x0220301Au);
    EXPECT_EQ(model_.registerValue(0x60AC) & 0x7, 2u);
}

} // namespace
} // namespace camera_module_test
