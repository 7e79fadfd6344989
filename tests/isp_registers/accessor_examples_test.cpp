// The worked examples of the ISP register API: named accessors of the status,
// system and SIPS blocks with register contents and the values, transfers and
// refusal texts they must give; the refusal's log message; bus failures.

#include "isp_registers/core/register_access.h"
#include "isp_registers/isp_sensor.h"
#include "logging/component_loggers.h"
#include "logging/logging_stream.h"
#include "tests/isp_registers/fake_isp_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace isp_test {
namespace {

// Fixes, by worked examples, how the generated IspSensor accessors behave over a FakeIspBus that
// records every transfer. A getter makes one read of the whole register and extracts, sign-extends
// and scales its field. A setter either writes the whole register, or reads it and writes it back
// with only its field changed. Checked setters refuse out-of-range values with a std::range_error
// and an exact text before any transfer. Tests preset a register, which also empties the transfer
// log, then call an accessor and compare its result and the full log. Further tests pin the
// logging of refusals, the passing on of bus exceptions and the sensor's ownership of its bus
// device.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets a new sensor and fake bus, so register contents and the transfer log never carry
// over from one test to the next.
class IspSensorExamples : public ::testing::Test {
protected:
    // The sensor takes ownership of the fake bus through the unique_ptr, while bus_ keeps a plain
    // pointer to it for presetting and inspection. This works because bus_ is declared before
    // sensor_ and so is initialized first. The pointer stays valid while sensor_ lives.
    IspSensorExamples() : bus_(new FakeIspBus), sensor_(std::unique_ptr<mcm::BusDevice>(bus_)) {}

    // Stores a register value and then empties the transfer log, so the transfers a test expects
    // are only those its accessor makes.
    void preset(std::uint16_t address, unsigned width, std::uint32_t value)
    {
        bus_->setRegister(address, width, value);
        bus_->transfers.clear();
    }

    FakeIspBus *bus_;
    IspSensor sensor_;
};

// Expands to the two initializers accessor and call of a case: the name as text for failure
// traces, and a lambda that calls get_<name> and converts its result to double. The conversion
// lets raw integer getters and scaled getters share one std::function type, and every integer up
// to 2^32 − 1 is exact in a double, so comparisons stay exact.
#define GETTER(name) #name, [](IspSensor & s) { return static_cast<double>(s.get_##name()); }

// One getter example: the register's address and width, the value preset into it, and the value
// the getter must return.
struct GetterCase {
    const char *accessor;
    std::function<double(IspSensor &)> call;
    std::uint16_t address;
    unsigned width;
    std::uint32_t registerValue;
    double expected;
};

TEST_F(IspSensorExamples, GettersReadTheirFieldWithOneTransferOfTheRegisterWidth)
{
    // Each row traces one conversion. REG_0018 is a signed 16-bit value in units of 2^-14, so
    // 0x8000 is −32768 · 2^-14 = −2.0. REG_03B2_bits0_13 takes bits 13..0 as a signed field in
    // units of 2^-8: over 0xE000 the field is 0x2000, its sign bit, giving −8192 · 2^-8 = −32.0,
    // and over 0xC001 the upper bits drop out, leaving 1 · 2^-8. One register can read differently
    // by field: 0x4000 is 1.0 for REG_0A26 but −1.0 for REG_0A26_bits0_14, where bit 14 is the
    // sign.
    const GetterCase cases[] = {
        // Status block, named registers at their addresses.
        {GETTER(CHIP_VERSION_REG), 0x0000, 16, 0x0265, 0x0265},
        {GETTER(CHIP_VERSION_REG_2), 0x0000, 16, 0x0265, 0x0265},
        {GETTER(MANUFACTURER_ID), 0x0004, 16, 0x0006, 6},
        {GETTER(FW_ID), 0x0042, 16, 0xBEEF, 0xBEEF},
        {GETTER(SENSOR_WIDTH_PHY), 0x00C0, 16, 3840, 3840},
        {GETTER(SENSOR_HEIGHT_PHY), 0x00C2, 16, 2160, 2160},
        {GETTER(SENSOR_WIDTH), 0x00C4, 16, 1920, 1920},
        {GETTER(SENSOR_HEIGHT), 0x00C6, 16, 1080, 1080},
        {GETTER(AE_EXP_TIME), 0x0194, 32, 0xFFFFFFFF, 4294967295.0},
        // Signed and unsigned fixed point.
        {GETTER(REG_0018), 0x0018, 16, 0x8000, -2.0},
        {GETTER(REG_0018), 0x0018, 16, 0x7FFF, 1.99993896484375},
        {GETTER(REG_0018), 0x0018, 16, 0xFFFF, -0.00006103515625},
        {GETTER(AE_GAIN), 0x0192, 16, 0x0100, 1.0},
        {GETTER(AE_GAIN), 0x0192, 16, 0x8000, 128.0},
        {GETTER(AE_GAIN), 0x0192, 16, 0xFFFF, 255.99609375},
        {GETTER(REG_01D0), 0x01D0, 16, 0xF000, -1.0},
        {GETTER(REG_01D0), 0x01D0, 16, 0x1000, 1.0},
        {GETTER(REG_01B0), 0x01B0, 16, 0xFFFF, -1.0},
        {GETTER(REG_01B0), 0x01B0, 16, 0x7FFF, 32767.0},
        {GETTER(REG_0068), 0x0068, 32, 1200u * 65536u, 1200.0},
        {GETTER(REG_0068), 0x0068, 32, 0x80000000, -32768.0},
        {GETTER(REG_0068), 0x0068, 32, 0x7FFFFFFF, 32767.9999847412109375},
        {GETTER(REG_0108), 0x0108, 32, 0xFFFFFC00, -1.0},
        {GETTER(REG_0108), 0x0108, 32, 0x80000000, -2097152.0},
        {GETTER(REG_0184_bits0_11), 0x0184, 16, 0xF800, 0.5},
        {GETTER(REG_0184_bits0_11), 0x0184, 16, 0x0FFF, 0.999755859375},
        {GETTER(REG_019A_bits0_14), 0x019A, 16, 0x8100, 1.0},
        {GETTER(REG_03B2_bits0_13), 0x03B2, 16, 0xE000, -32.0},
        {GETTER(REG_03B2_bits0_13), 0x03B2, 16, 0x3FFF, -0.00390625},
        {GETTER(REG_03B2_bits0_13), 0x03B2, 16, 0xC001, 0.00390625},
        {GETTER(REG_0106_bits8_15), 0x0106, 16, 0x80FF, -128.0},
        {GETTER(REG_0106_bits0_7), 0x0106, 16, 0x80FF, -1.0},
        // Whole registers, byte halves and bit fields.
        {GETTER(REG_0002), 0x0002, 16, 0x1234, 0x1234},
        {GETTER(REG_0002_bits8_15), 0x0002, 16, 0x1234, 0x12},
        {GETTER(REG_0002_bits0_7), 0x0002, 16, 0x1234, 0x34},
        {GETTER(REG_01C0_bits0_21), 0x01C0, 32, 0xFFFFFFFF, 0x3FFFFF},
        {GETTER(REG_0624), 0x0624, 32, 0xFFFFFFFF, 4294967295.0},
        {GETTER(REG_01B2_bit1), 0x01B2, 16, 0xFFFD, 0},
        {GETTER(REG_01B2_bit1), 0x01B2, 16, 0x0002, 1},
        {GETTER(REG_0A26), 0x0A26, 16, 0x4000, 1.0},
        {GETTER(REG_0A26_bits0_14), 0x0A26, 16, 0x4000, -1.0},
        {GETTER(REG_0A26), 0x0A26, 16, 0x8000, -2.0},
        {GETTER(REG_0A26_bits0_14), 0x0A26, 16, 0x8000, 0.0},
        {GETTER(REG_0A26), 0x0A26, 16, 0xFFFF, -0.00006103515625},
        {GETTER(REG_0A26_bits0_14), 0x0A26, 16, 0xFFFF, -0.00006103515625},
        {GETTER(REG_0A28_bits0_15), 0x0A28, 32, 0xFFFF0000, 0},
        {GETTER(REG_0A28_bits0_15), 0x0A28, 32, 0x0000FFFF, 65535},
        {GETTER(REG_0A2C), 0x0A2C, 16, 0xFF00, 65280},
        {GETTER(REG_0A2C_bits8_15), 0x0A2C, 16, 0xFF00, 255},
        {GETTER(REG_0A2C_bits0_7), 0x0A2C, 16, 0xFF00, 0},
        {GETTER(REG_0A2C), 0x0A2C, 16, 0x0102, 258},
        {GETTER(REG_0A2C_bits8_15), 0x0A2C, 16, 0x0102, 1},
        {GETTER(REG_0A2C_bits0_7), 0x0A2C, 16, 0x0102, 2},
        {GETTER(REG_0A00), 0x0A00, 32, 0xFFFFFFFF, 4294967295.0},
        {GETTER(REG_0DB6), 0x0DB6, 16, 0x8000, -8.0},
        {GETTER(REG_0DB6), 0x0DB6, 16, 0x7FFF, 7.999755859375},
        {GETTER(REG_0DB6), 0x0DB6, 16, 0x1000, 1.0},
        {GETTER(REG_0DD6), 0x0DD6, 16, 0x0020, 1.0},
        {GETTER(REG_0DD6), 0x0DD6, 16, 0x8000, -1024.0},
        {GETTER(REG_0DF2_bits0_5), 0x0DF2, 16, 0xFFFF, 0.984375},
        {GETTER(REG_0DF2_bits0_5), 0x0DF2, 16, 0x0040, 0.0},
        {GETTER(REG_0DF6), 0x0DF6, 16, 0xFF00, -1.0},
        {GETTER(REG_0E28), 0x0E28, 16, 0xFFFF, -1.0},
        {GETTER(REG_0E30), 0x0E30, 16, 0xFFFF, 255.99609375},
        {GETTER(REG_0E30), 0x0E30, 16, 0x0100, 1.0},
        {GETTER(REG_0DC4), 0x0DC4, 32, 0x80000000, -32768.0},
        {GETTER(REG_0DC4), 0x0DC4, 32, 0x00010000, 1.0},
        {GETTER(REG_0DC4), 0x0DC4, 32, 0xFFFFFFFF, -0.0000152587890625},
        {GETTER(REG_0E38), 0x0E38, 32, 0x80000000, 0.5},
        {GETTER(REG_0E38), 0x0E38, 32, 0xFFFFFFFF, 0.99999999976716935634613037109375},
        {GETTER(REG_0E20_bits2_4), 0x0E20, 16, 0x001C, 7},
        {GETTER(REG_0E20_bit0), 0x0E20, 16, 0x001C, 0},
        {GETTER(REG_0E20_bit9), 0x0E20, 16, 0x001C, 0},
        {GETTER(REG_0E20_bit0), 0x0E20, 16, 0x0303, 1},
        {GETTER(REG_0E20_bit1), 0x0E20, 16, 0x0303, 1},
        {GETTER(REG_0E20_bit8), 0x0E20, 16, 0x0303, 1},
        {GETTER(REG_0E20_bit9), 0x0E20, 16, 0x0303, 1},
        {GETTER(REG_0E20_bits2_4), 0x0E20, 16, 0x0303, 0},
        {GETTER(REG_0E32_bits1_15), 0x0E32, 16, 0xFFFF, 32767},
        {GETTER(REG_0E32_bit0), 0x0E32, 16, 0xFFFF, 1},
        {GETTER(REG_0E32_bits1_15), 0x0E32, 16, 0x0001, 0},
        {GETTER(REG_0E32_bit0), 0x0E32, 16, 0x0001, 1},
        // System block.
        {GETTER(Pll_0_div_FB_DIV), 0x602C, 32, (26u << 16) | (1u << 8), 26},
        {GETTER(Pll_0_div_REF_DIV), 0x602C, 32, (26u << 16) | (1u << 8), 1},
        {GETTER(PLL_0_DIV_bit0), 0x602C, 32, (26u << 16) | (1u << 8), 0},
        {GETTER(PLL_0_DIV_bit31), 0x602C, 32, (26u << 16) | (1u << 8), 0},
        {GETTER(SENSOR_FSM_DELAY), 0x600E, 16, 0x8000, 0.5},
        {GETTER(ACT_DAMPER_V0), 0x6050, 16, 0x8000, -8.0},
        {GETTER(ACT_DAMPER_V0), 0x6050, 16, 0xFFFF, -0.000244140625},
        {GETTER(ACT_ALPHA), 0x6064, 16, 0x8000, -128.0},
        {GETTER(REG_6024), 0x6024, 32, 0x00300000, 48.0},
        {GETTER(REG_6024), 0x6024, 32, 0xFFFF0000, -1.0},
        {GETTER(Primary_sensor_sip_ID), 0x604A, 16, 0x0220, 16},
        {GETTER(PRIMARY_SENSOR_SIP_bit9), 0x604A, 16, 0x0220, 1},
        {GETTER(PRIMARY_SENSOR_SIP), 0x604A, 16, 0x0220, 544},
        {GETTER(Sys_start_STALL_MODE), 0x601A, 16, 0x0340, 1},
        {GETTER(SYS_START_bit8), 0x601A, 16, 0x0340, 1},
        {GETTER(SYS_START_bit9), 0x601A, 16, 0x0140, 0},
        {GETTER(Dma_ctrl_MODE), 0x60AC, 16, 0x0032, 2},
        {GETTER(Dma_ctrl_SRC), 0x60AC, 16, 0x0032, 3},
        {GETTER(Dma_ctrl_MODE), 0x60AC, 16, 0x0301, 1},
        {GETTER(Dma_ctrl_DST), 0x60AC, 16, 0x0301, 3},
        {GETTER(Script_i2c_I2C_ID), 0x60AE, 16, 0x1234, 0x34},
        {GETTER(DBG_STATS_X0), 0x60D2, 16, 0x8000, -2.0},
        {GETTER(DBG_STATS_X0), 0x60D2, 16, 0x7FFF, 1.99993896484375},
        {GETTER(PWM_PERIOD), 0x60E4, 32, 0xFFFFFFFF, 16777215.99609375},
        {GETTER(TIMESTAMP_SEC_FRAC), 0x612C, 32, 0x80000000, 0.5},
        {GETTER(BOOTDATA_CHECKSUM), 0x6134, 16, 0xA55A, 0xA55A},
        {GETTER(REG_60A4), 0x60A4, 32, 0x12340000, 0x12340000},
        // SIPS and page bases.
        {GETTER(Sips_mode_MODE), 0xF03C, 32, 0xFFFFFFFF, 0x3FFFFFFF},
        {GETTER(Sips_direct_start_SIZE), 0xF04C, 32, 0xABCD1234, 0xABCD},
        {GETTER(Sips_direct_start_ADR), 0xF04C, 32, 0xABCD1234, 0x1234},
        {GETTER(Pg_base_0_ADR), 0xF000, 32, 0xFFFFFFFF, 0x7FFFFFFF},
        {GETTER(REG_FFFE_bit0), 0xFFFE, 16, 0xFFFE, 0},
        {GETTER(REG_FFFE_bit0), 0xFFFE, 16, 0x0001, 1},
        {GETTER(REG_AD08), 0xAD08, 32, 10, 10},
    };
    // For each row the register is preset, the getter is called once, and both its value and the
    // complete transfer log are checked. SCOPED_TRACE labels any failure with the accessor's name.
    for (const GetterCase &c : cases) {
        SCOPED_TRACE(std::string(c.accessor) + " over 0x" + ::testing::PrintToString(c.registerValue));
        preset(c.address, c.width, c.registerValue);
        EXPECT_EQ(c.call(sensor_), c.expected);
        // Exactly one read is allowed, at the register's own width and returning the preset value:
        // no byte-wise reads, no second read and no write.
        EXPECT_EQ(bus_->transfers, (std::vector<Transfer>{read(c.address, c.width, c.registerValue)}));
    }
}

// Sets the register byte by byte to show the byte order. A register's bytes form a big-endian
// number, so the byte at its lowest address is the most significant.
TEST_F(IspSensorExamples, FieldBitsAreNumberedFromTheBigEndianRegisterValue)
{
    // Bits 15..8 are the byte at the register's own address.
    bus_->setByte(0x0002, 0xAB);
    bus_->setByte(0x0003, 0xCD);
    EXPECT_EQ(sensor_.get_REG_0002_bits8_15(), 0xAB);
    EXPECT_EQ(sensor_.get_REG_0002_bits0_7(), 0xCD);
    // Bits 15..0 of the 32-bit register 0x0A28 are the bytes at 0x0A2A and 0x0A2B.
    bus_->setByte(0x0A28, 0x11);
    bus_->setByte(0x0A29, 0x22);
    bus_->setByte(0x0A2A, 0x33);
    bus_->setByte(0x0A2B, 0x44);
    // The 32-bit value is 0x11223344, so its low 16 bits are 0x3344, from the two bytes at the
    // higher addresses.
    EXPECT_EQ(sensor_.get_REG_0A28_bits0_15(), 0x3344);
}

// A raw getter returns an unsigned integer as wide as its register even when its field is
// narrower, as the 8-bit field of a 16-bit register returns std::uint16_t. A getter of a signed or
// scaled field returns double; REG_0106_bits0_7, for example, reads −1.0 over 0x80FF.
TEST_F(IspSensorExamples, RawGettersAreUnsignedAndAsWideAsTheirRegister)
{
    static_assert(std::is_same_v<decltype(sensor_.get_REG_0002_bits8_15()), std::uint16_t>);
    static_assert(std::is_same_v<decltype(sensor_.get_REG_0A28_bits0_15()), std::uint32_t>);
    static_assert(std::is_same_v<decltype(sensor_.get_REG_AD08()), std::uint32_t>);
    static_assert(std::is_same_v<decltype(sensor_.get_REG_FFFE_bit0()), std::uint16_t>);
    static_assert(std::is_same_v<decltype(sensor_.get_REG_0018()), double>);
    static_assert(std::is_same_v<decltype(sensor_.get_REG_0106_bits0_7()), double>);
    // The assertions above are checked at compile time, so a mismatch stops the build; SUCCEED
    // only records that the test ran.
    SUCCEED();
}

// Two getters of the same register at 0x0000 each make their own read; nothing is cached between
// the calls.
TEST_F(IspSensorExamples, TheSecondChipVersionGetterMakesAReadOfItsOwn)
{
    preset(0x0000, 16, 0x0265);
    EXPECT_EQ(sensor_.get_CHIP_VERSION_REG(), sensor_.get_CHIP_VERSION_REG_2());
    EXPECT_EQ(bus_->transfers, (std::vector<Transfer>{read(0x0000, 16, 0x0265), read(0x0000, 16, 0x0265)}));
}

// Works like GETTER, but the text also holds the argument as written, such as "DBG(65535)", and
// the lambda passes that value to set_<name>.
#define SETTER(name, value) #name "(" #value ")", [](IspSensor & s) { s.set_##name(value); }

// One setter example: the register the setter uses, its contents before the call, and the complete
// transfer log the call must leave.
struct SetterCase {
    const char *call;
    std::function<void(IspSensor &)> invoke;
    std::uint16_t address;
    unsigned width;
    std::uint32_t before;
    std::vector<Transfer> expected; // empty: a whole-register write of `after`
};

// The transfers of a read-modify-write: one read returning before, then one write of the same
// register, where only the setter's field differs, giving after.
std::vector<Transfer> fieldUpdate(std::uint16_t address, unsigned width, std::uint32_t before, std::uint32_t after)
{
    return {read(address, width, before), write(address, width, after)};
}

// The single write of a setter that owns the whole register and so does not read it first.
std::vector<Transfer> wholeWrite(std::uint16_t address, unsigned width, std::uint32_t value)
{
    return {write(address, width, value)};
}

TEST_F(IspSensorExamples, SettersWriteTheirFieldAndKeepEveryOtherBitAsRead)
{
    // Field setters shift their value into place and keep the other bits: Dbg_MODULE_PRINT 63
    // lands in bits 7..2 as 0x00FC, and Pg_base_0_ADR 5 over 0x80000000 keeps bit 31, giving
    // 0x80000005. Scaled setters divide by their unit and round half away from zero. For
    // ACT_DAMPER_V0, in units of 2^-12, −0.5/4096 becomes −1 (0xFFFF) but 0.49/4096 becomes 0.
    // PWM_PERIOD 100.5 in units of 2^-8 is 25728, 0x6480. Unchecked fixed-point setters such as
    // REG_6024 saturate instead of refusing: 32768.0 and 1e300 both give 0x7FFFFFFF, and NaN
    // writes 0.
    const SetterCase cases[] = {
        // System block, first half.
        {SETTER(Dbg_MODULE_PRINT, 63), 0x6000, 16, 0x0000, fieldUpdate(0x6000, 16, 0x0000, 0x00FC)},
        {SETTER(Dbg_MODULE_PRINT, 63), 0x6000, 16, 0xFFFF, fieldUpdate(0x6000, 16, 0xFFFF, 0xFFFF)},
        {SETTER(DBG, 65535), 0x6000, 16, 0x0000, wholeWrite(0x6000, 16, 0xFFFF)},
        {SETTER(DBG, 0), 0x6000, 16, 0xFFFF, wholeWrite(0x6000, 16, 0x0000)},
        {SETTER(Sys_start_STALL_MODE, 1), 0x601A, 16, 0x0300, fieldUpdate(0x601A, 16, 0x0300, 0x0340)},
        {SETTER(SYS_START_bit8, true), 0x601A, 16, 0x0240, fieldUpdate(0x601A, 16, 0x0240, 0x0340)},
        {SETTER(Sensor_select_SENSOR, 0), 0x600C, 16, 0x0F01, fieldUpdate(0x600C, 16, 0x0F01, 0x0F00)},
        {SETTER(Sensor_select_TP_MODE, 10), 0x600C, 16, 0x0001, fieldUpdate(0x600C, 16, 0x0001, 0x0A01)},
        {SETTER(Pll_0_div_FB_DIV, 63), 0x602C, 32, 0x0, fieldUpdate(0x602C, 32, 0x0, 0x003F0000)},
        {SETTER(PLL_0_DIV_bit31, true), 0x602C, 32, 0x0, fieldUpdate(0x602C, 32, 0x0, 0x80000000)},
        {SETTER(PLL_0_DIV, 0x001A0101u), 0x602C, 32, 0x0, wholeWrite(0x602C, 32, 0x001A0101)},
        {SETTER(SENSOR_FSM_DELAY, 0.5), 0x600E, 16, 0x0, wholeWrite(0x600E, 16, 0x8000)},
        {SETTER(SENSOR_FSM_DELAY, kNaN), 0x600E, 16, 0xFFFF, wholeWrite(0x600E, 16, 0x0000)},
        {SETTER(SENSOR_FSM_DELAY, -0.000006), 0x600E, 16, 0xFFFF, wholeWrite(0x600E, 16, 0x0000)},
        {SETTER(ACT_DAMPER_V0, -8.0), 0x6050, 16, 0x0, wholeWrite(0x6050, 16, 0x8000)},
        {SETTER(ACT_DAMPER_V0, -0.5 / 4096), 0x6050, 16, 0x0, wholeWrite(0x6050, 16, 0xFFFF)},
        {SETTER(ACT_DAMPER_V0, 0.5 / 4096), 0x6050, 16, 0x0, wholeWrite(0x6050, 16, 0x0001)},
        {SETTER(ACT_DAMPER_V0, 0.49 / 4096), 0x6050, 16, 0xFFFF, wholeWrite(0x6050, 16, 0x0000)},
        {SETTER(ACT_ALPHA, -0.5), 0x6064, 16, 0x0, wholeWrite(0x6064, 16, 0xFF80)},
        {SETTER(ACT_ALPHA, kNaN), 0x6064, 16, 0xFFFF, wholeWrite(0x6064, 16, 0x0000)},
        {SETTER(REG_6024, 48.0), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0x00300000)},
        {SETTER(REG_6024, -1.0), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0xFFFF0000)},
        {SETTER(REG_6024, 32768.0), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0x7FFFFFFF)},
        {SETTER(REG_6024, 1e300), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0x7FFFFFFF)},
        {SETTER(REG_6024, -32768.0), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0x80000000)},
        {SETTER(REG_6024, -1e300), 0x6024, 32, 0x0, wholeWrite(0x6024, 32, 0x80000000)},
        {SETTER(REG_6024, kNaN), 0x6024, 32, 0xFFFFFFFF, wholeWrite(0x6024, 32, 0x0)},
        {SETTER(REG_601C, 0xFFFFFFFFu), 0x601C, 32, 0x0, wholeWrite(0x601C, 32, 0xFFFFFFFF)},
        {SETTER(TP_GB_COLOR, 0xFFFF), 0x6048, 16, 0x0, wholeWrite(0x6048, 16, 0xFFFF)},
        // System block, second half.
        {SETTER(Dma_ctrl_DST, 15), 0x60AC, 16, 0x0032, fieldUpdate(0x60AC, 16, 0x0032, 0x0F32)},
        {SETTER(DMA_CTRL_bit3, true), 0x60AC, 16, 0x0032, fieldUpdate(0x60AC, 16, 0x0032, 0x003A)},
        {SETTER(DMA_CTRL, 65535), 0x60AC, 16, 0x0, wholeWrite(0x60AC, 16, 0xFFFF)},
        {SETTER(DMA_CTRL, 0x301), 0x60AC, 16, 0x0, wholeWrite(0x60AC, 16, 0x0301)},
        {SETTER(OIS_CTRL_bit15, true), 0x613A, 16, 0x0, fieldUpdate(0x613A, 16, 0x0, 0x8000)},
        {SETTER(Led_driver_GPIO, 9), 0x6130, 16, 0x0, fieldUpdate(0x6130, 16, 0x0, 0x9000)},
        {SETTER(OIS_X, -1.0), 0x613C, 16, 0x0, wholeWrite(0x613C, 16, 0x8000)},
        {SETTER(TRIGGER_OFFSET_REL_PERIOD, -0.5), 0x60F4, 16, 0x0, wholeWrite(0x60F4, 16, 0xF800)},
        {SETTER(TRIGGER_HOLDOFF_REL, -0.000007), 0x610A, 16, 0xFFFF, wholeWrite(0x610A, 16, 0x0)},
        {SETTER(THROUGHPUT_LIMIT, 1023.984375), 0x6132, 16, 0x0, wholeWrite(0x6132, 16, 0xFFFF)},
        {SETTER(PWM_PERIOD, 16777215.99609375), 0x60E4, 32, 0x0, wholeWrite(0x60E4, 32, 0xFFFFFFFF)},
        {SETTER(PWM_PERIOD, 100.5), 0x60E4, 32, 0x0, wholeWrite(0x60E4, 32, 0x00006480)},
        {SETTER(TIMESTAMP_SEC_FRAC, 0.75), 0x612C, 32, 0x0, wholeWrite(0x612C, 32, 0xC0000000)},
        {SETTER(TRIGGER_CTRL2_bit1, true), 0x6114, 16, 0x0, fieldUpdate(0x6114, 16, 0x0, 0x0002)},
        {SETTER(TRIGGER_STALLING_TH, 300), 0x6110, 16, 0x0, wholeWrite(0x6110, 16, 300)},
        {SETTER(REG_60A4, 0x60A4u), 0x60A4, 32, 0x0, wholeWrite(0x60A4, 32, 0x60A4)},
        {SETTER(REG_6128, 0xFFFFFFFFu), 0x6128, 32, 0x0, wholeWrite(0x6128, 32, 0xFFFFFFFF)},
        // SIPS and page bases.
        {SETTER(Pg_base_0_ADR, 2147483647), 0xF000, 32, 0x80000000, fieldUpdate(0xF000, 32, 0x80000000, 0xFFFFFFFF)},
        {SETTER(Pg_base_0_ADR, 5), 0xF000, 32, 0x80000000, fieldUpdate(0xF000, 32, 0x80000000, 0x80000005)},
        {SETTER(Pg_base_0_ADR, 5), 0xF000, 32, 0x0, fieldUpdate(0xF000, 32, 0x0, 0x5)},
        {SETTER(Pg_base_d_ADR, 0), 0xF034, 32, 0xFFFFFFFF, fieldUpdate(0xF034, 32, 0xFFFFFFFF, 0x80000000)},
        {SETTER(Sips_mode_MODE, 0), 0xF03C, 32, 0xFFFFFFFF, fieldUpdate(0xF03C, 32, 0xFFFFFFFF, 0xC0000000)},
        {SETTER(Sips_irq_range_START, 0x1234), 0xF048, 32, 0xFFFFFFFF, fieldUpdate(0xF048, 32, 0xFFFFFFFF, 0x1234FFFF)},
        {SETTER(Sips_irq_range_END, 0x1234), 0xF048, 32, 0xFFFFFFFF, fieldUpdate(0xF048, 32, 0xFFFFFFFF, 0xFFFF1234)},
        {SETTER(Sips_filter_FILTER_DIV, 0x12), 0xF056, 16, 0xFFFF, fieldUpdate(0xF056, 16, 0xFFFF, 0x12FF)},
        {SETTER(Sips_filter_FILTER_SDA_DLY_CTL, 2), 0xF056, 16, 0x0, fieldUpdate(0xF056, 16, 0x0, 0x0004)},
        {SETTER(REG_FFFE_bit0, true), 0xFFFE, 16, 0x0, fieldUpdate(0xFFFE, 16, 0x0, 0x0001)},
        {SETTER(REG_FFFE_bit0, false), 0xFFFE, 16, 0xFFFF, fieldUpdate(0xFFFE, 16, 0xFFFF, 0xFFFE)},
        {SETTER(REG_AD08, 10u), 0xAD08, 32, 0x0, wholeWrite(0xAD08, 32, 10)},
        {SETTER(ADVANCED_BASE, 0x002A0000u), 0xF038, 32, 0x0, wholeWrite(0xF038, 32, 0x002A0000)},
    };
    // Each row presets the register, calls the setter and compares the whole transfer log. A
    // missing read, an extra write or a changed bit outside the field therefore all fail.
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.call);
        preset(c.address, c.width, c.before);
        c.invoke(sensor_);
        EXPECT_EQ(bus_->transfers, c.expected);
    }
}

// The text of the std::range_error that the call throws, or "accepted".
std::string refusalOf(const std::function<void()> &call)
{
    // Only std::range_error is caught; any other exception, such as a bus failure, leaves
    // refusalOf and fails the calling test.
    try {
        call();
    } catch (const std::range_error &error) {
        return error.what();
    }
    return "accepted";
}

// A call that must throw std::range_error with text, or return normally when text is "accepted".
struct RefusalCase {
    const char *call;
    std::function<void(IspSensor &)> invoke;
    const char *text;
};

TEST_F(IspSensorExamples, CheckedSettersRefuseOutOfRangeValuesWithTheirTextAndNoTransfer)
{
    // The value in a refusal text is the argument after rounding and saturation, scaled back and
    // printed with six significant digits. SENSOR_FSM_DELAY, in units of 2^-16, saturates 1e300 to
    // the signed 32-bit maximum, shown as 2147483647 · 2^-16 ≈ 32768. It rounds −0.5/65536 to −1,
    // shown as −1.52588e-05. ACT_DAMPER_V0 7.99988 is 32767.5 units and rounds to 32768, shown as
    // 8. PWM_PERIOD 1e30 shows (2^63 − 1) · 2^-8 ≈ 3.60288e+16, because its field covers a whole
    // 32-bit register.
    const RefusalCase cases[] = {
        {SETTER(DBG, 65536), "DBG: Value 65536 outside range 0...65535."},
        {SETTER(DBG, -1), "DBG: Value -1 outside range 0...65535."},
        {SETTER(Dbg_MODULE_PRINT, 64), "Dbg_MODULE_PRINT: Value 64 outside range 0...63."},
        {SETTER(Sys_start_STALL_MODE, -2), "Sys_start_STALL_MODE: Value -2 outside range 0...3."},
        {SETTER(Pll_0_div_FB_DIV, -1), "Pll_0_div_FB_DIV: Value -1 outside range 0...63."},
        {SETTER(SENSOR_FSM_DELAY, 1.0), "SENSOR_FSM_DELAY: Value 1 outside range 0...0.999985."},
        {SETTER(SENSOR_FSM_DELAY, 1e300), "SENSOR_FSM_DELAY: Value 32768 outside range 0...0.999985."},
        {SETTER(SENSOR_FSM_DELAY, -0.5 / 65536), "SENSOR_FSM_DELAY: Value -1.52588e-05 outside range 0...0.999985."},
        {SETTER(ACT_DAMPER_V0, 7.99988), "ACT_DAMPER_V0: Value 8 outside range -8...7.99976."},
        {SETTER(ACT_DAMPER_V0, 1e30), "ACT_DAMPER_V0: Value 524288 outside range -8...7.99976."},
        {SETTER(ACT_ALPHA, -1e300), "ACT_ALPHA: Value -8.38861e+06 outside range -128...127.996."},
        {SETTER(DMA_CTRL, 65536), "DMA_CTRL: Value 65536 outside range 0...65535."},
        {SETTER(DMA_CTRL, -1), "DMA_CTRL: Value -1 outside range 0...65535."},
        {SETTER(Ois_ctrl_SERVO, 16), "Ois_ctrl_SERVO: Value 16 outside range 0...15."},
        {SETTER(OIS_X, 1.0), "OIS_X: Value 1 outside range -1...0.999969."},
        {SETTER(THROUGHPUT_LIMIT, 1024), "THROUGHPUT_LIMIT: Value 1024 outside range 0...1023.98."},
        {SETTER(PWM_PERIOD, 16777216), "PWM_PERIOD: Value 1.67772e+07 outside range 0...1.67772e+07."},
        {SETTER(PWM_PERIOD, 1e30), "PWM_PERIOD: Value 3.60288e+16 outside range 0...1.67772e+07."},
        {SETTER(TIMESTAMP_SEC_FRAC, 1.0), "TIMESTAMP_SEC_FRAC: Value 1 outside range 0...1."},
        {SETTER(TIMESTAMP_SEC_FRAC, -1e-9), "TIMESTAMP_SEC_FRAC: Value -9.31323e-10 outside range 0...1."},
        {SETTER(Pg_base_a_ADR, -1), "Pg_base_a_ADR: Value -1 outside range 0...2147483647."},
        {SETTER(Pg_base_0_ADR, -1), "Pg_base_0_ADR: Value -1 outside range 0...2147483647."},
        {SETTER(Sips_irq_range_START, 65536), "Sips_irq_range_START: Value 65536 outside range 0...65535."},
        {SETTER(SIPS_CRC, 70000), "SIPS_CRC: Value 70000 outside range 0...65535."},
        {SETTER(Sips_filter_FILTER_SDA_DLY_CTL, 4), "Sips_filter_FILTER_SDA_DLY_CTL: Value 4 outside range 0...3."},
    };
    // A refusal must come before any transfer, so the log is emptied first and must still be empty
    // after the throw.
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.call);
        bus_->transfers.clear();
        EXPECT_EQ(refusalOf([&] { c.invoke(sensor_); }), c.text);
        EXPECT_TRUE(bus_->transfers.empty());
    }
}

// Works like SETTER, but calls check_<name>, which judges a value without storing it.
#define CHECK_ONLY(name, value) "check_" #name "(" #value ")", [](IspSensor &s) { s.check_##name(value); }

// A caller vets a value with the check companion before it stores it: the
// companion refuses exactly what its setter refuses, with the same text, and
// never reaches the bus, not even to read.
TEST_F(IspSensorExamples, CheckCompanionsRefuseWhatTheirSettersRefuseWithoutAnyTransfer)
{
    // AE_MANUAL_GAIN, in units of 2^-8, shows rounding moving the boundary. 255.998046875 is
    // 65535.5 units and rounds up to 65536, beyond the 16-bit maximum, so it is refused. 255.99804
    // is 65535.498 units and rounds down to an accepted 65535. −1/512 is −0.5 units and rounds to
    // −1, shown as −0.00390625.
    const RefusalCase cases[] = {
        {CHECK_ONLY(DBG, 65536), "DBG: Value 65536 outside range 0...65535."},
        {CHECK_ONLY(DBG, 65535), "accepted"},
        {CHECK_ONLY(Sys_start_STALL_MODE, -2), "Sys_start_STALL_MODE: Value -2 outside range 0...3."},
        {CHECK_ONLY(Sys_start_STALL_MODE, 3), "accepted"},
        {CHECK_ONLY(SENSOR_FSM_DELAY, 1e300), "SENSOR_FSM_DELAY: Value 32768 outside range 0...0.999985."},
        {CHECK_ONLY(ACT_ALPHA, -1e300), "ACT_ALPHA: Value -8.38861e+06 outside range -128...127.996."},
        {CHECK_ONLY(ACT_ALPHA, -128.0), "accepted"},
        {CHECK_ONLY(PWM_PERIOD, 16777216), "PWM_PERIOD: Value 1.67772e+07 outside range 0...1.67772e+07."},
        {CHECK_ONLY(AE_MANUAL_GAIN, 255.998046875), "AE_MANUAL_GAIN: Value 256 outside range 0...255.996."},
        {CHECK_ONLY(AE_MANUAL_GAIN, 255.99804), "accepted"},
        {CHECK_ONLY(AE_MANUAL_GAIN, -0.001953125), "AE_MANUAL_GAIN: Value -0.00390625 outside range 0...255.996."},
    };
    // Any transfer would now throw std::runtime_error, which refusalOf does not catch. A check
    // companion that touched the bus would therefore fail this test instead of passing unnoticed.
    bus_->readFailure = bus_->writeFailure = std::make_exception_ptr(std::runtime_error("no transfer expected"));
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(refusalOf([&] { c.invoke(sensor_); }), c.text);
    }
    // The failures are disarmed before the fixture's bus is used again; the empty log then shows
    // that no transfer succeeded either.
    bus_->readFailure = bus_->writeFailure = nullptr;
    EXPECT_TRUE(bus_->transfers.empty());
}

// writeCheckedScaled works on a bare FieldLayout and bus, outside any sensor. With scale 1, the
// range and the refused value print as integers. 4095.4 rounds to 4095 and is written as field
// 0x0FFF, while bits 15..13 of 0xE000 stay, giving 0xEFFF. 4095.6 rounds to 4096 and is refused.
TEST_F(IspSensorExamples, AnUnscaledSignedCheckedSetterShowsIntegersAndTheRoundedValue)
{
    // The form of a signed 13-bit field with scale 1, as the image-quality
    // block's black-level offset has it.
    const isp::FieldLayout field{0x7000, 16, 12, 0, true, 0};
    preset(0x7000, 16, 0xE000);
    isp::writeCheckedScaled(*bus_, "BL_OFF", field, 4095.4);
    EXPECT_EQ(bus_->transfers, fieldUpdate(0x7000, 16, 0xE000, 0xEFFF));
    bus_->transfers.clear();
    EXPECT_EQ(refusalOf([&] { isp::writeCheckedScaled(*bus_, "BL_OFF", field, 4095.6); }),
              "BL_OFF: Value 4096 outside range -4096...4095.");
    EXPECT_EQ(refusalOf([&] { isp::writeCheckedScaled(*bus_, "BL_OFF", field, 5000.0); }),
              "BL_OFF: Value 5000 outside range -4096...4095.");
    EXPECT_TRUE(bus_->transfers.empty());
}

// Captures the messages of the CameraModule logger and restores it afterwards.
class CameraModuleLog {
public:
    // The logger's current level is kept so the destructor can restore it; the callback appends
    // every delivered message to messages.
    CameraModuleLog() : logger_(GenTLProducer::CameraModuleLogger()), level_(logger_->GetLoggerLevel())
    {
        // The callback captures this, so it must be replaced before the object is destroyed, which
        // the destructor does.
        logger_->SetCallback([this](vellog_0_1_2::vellog::LoggingMessage message) { messages.push_back(message); });
    }
    // Restores the saved level and the default callback, so later tests log as before and the
    // logger keeps no callback into a destroyed object.
    ~CameraModuleLog()
    {
        logger_->SetLoggerLevel(level_);
        logger_->SetCallback(vellog_0_1_2::vellog::DefaultCallback());
    }
    void setLevel(vellog_0_1_2::vellog::LoggerLevel level) { logger_->SetLoggerLevel(level); }

    std::vector<vellog_0_1_2::vellog::LoggingMessage> messages;

private:
    std::shared_ptr<vellog_0_1_2::vellog::Logger> logger_;
    vellog_0_1_2::vellog::LoggerLevel level_;
};

// At Error, Warning and Debug, a refused setter delivers exactly one message: level Error, logger
// name GenTLProducer::CameraModule, and the same text as the exception. With the logger at
// Critical, the Error message falls below the threshold and nothing arrives, though the setter
// still throws.
TEST_F(IspSensorExamples, ARefusalIsLoggedAtErrorOnTheCameraModuleLoggerUnlessItsLevelIsCritical)
{
    using vellog_0_1_2::vellog::LoggerLevel;
    CameraModuleLog log;
    for (LoggerLevel level : {LoggerLevel::Error, LoggerLevel::Warning, LoggerLevel::Debug}) {
        log.messages.clear();
        log.setLevel(level);
        EXPECT_THROW(sensor_.set_SIPS_CRC(70000), std::range_error);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].level, LoggerLevel::Error);
        EXPECT_EQ(log.messages[0].loggerName, "GenTLProducer::CameraModule");
        EXPECT_EQ(log.messages[0].text, "SIPS_CRC: Value 70000 outside range 0...65535.");
    }
    log.messages.clear();
    log.setLevel(LoggerLevel::Critical);
    EXPECT_THROW(sensor_.set_ACT_ALPHA(1000.0), std::range_error);
    EXPECT_TRUE(log.messages.empty());
}

// Neither accepted setter values nor a getter produce a message, even at Debug. For ACT_ALPHA in
// units of 2^-8, 127.99 is 32765.44 units and rounds to 32765, inside its range.
TEST_F(IspSensorExamples, AcceptedValuesLogNothing)
{
    CameraModuleLog log;
    log.setLevel(vellog_0_1_2::vellog::LoggerLevel::Debug);
    sensor_.set_SIPS_CRC(65535);
    sensor_.set_ACT_ALPHA(127.99);
    (void)sensor_.get_AE_GAIN();
    EXPECT_TRUE(log.messages.empty());
}

// failReads makes each read throw std::runtime_error. The getter and both setters each read the
// register first, so they stop there and no write follows.
TEST_F(IspSensorExamples, BusFailuresPassThroughAndAFailedReadWritesNothing)
{
    bus_->failReads = true;
    EXPECT_THROW(sensor_.get_AE_GAIN(), std::runtime_error);
    EXPECT_THROW(sensor_.set_SYS_START_bit8(true), std::runtime_error);
    EXPECT_THROW(sensor_.set_Sys_start_STALL_MODE(1), std::runtime_error);
    EXPECT_TRUE(bus_->transfers.empty());
}

// What a failing bus device throws, with its own type and text.
struct DriverFailure : std::runtime_error {
    // Its own type lets the test tell whether the sensor passed the device's exception on or
    // replaced it with another.
    DriverFailure() : std::runtime_error("I2C transfer to 0x3C failed: Remote I/O error") {}
};

struct BusErrorCase {
    const char *call;
    std::function<void(IspSensor &)> invoke;
    bool failWrite;               // else the read fails
    std::vector<Transfer> before; // the transfers that succeed before the failing one
};

TEST_F(IspSensorExamples, BusErrorsPassThroughUnchangedAndUnloggedAndStopTheCall)
{
    using vellog_0_1_2::vellog::LoggerLevel;
    // Getters and read-modify-write setters fail either at the read, with nothing logged, or at
    // the write, after their read of the preset 0x0240. Whole-register setters such as DBG or
    // REG_6024 make no read, so a failing write leaves an empty log. A GETTER lambda returns a
    // double, which the void std::function discards.
    const BusErrorCase cases[] = {
        {GETTER(AE_GAIN), false, {}},
        {GETTER(REG_AD08), false, {}},
        {GETTER(Pll_0_div_FB_DIV), false, {}},
        {SETTER(SYS_START_bit8, true), false, {}},
        {SETTER(SYS_START_bit8, true), true, {read(0x601A, 16, 0x0240)}},
        {SETTER(Sys_start_STALL_MODE, 1), false, {}},
        {SETTER(Sys_start_STALL_MODE, 1), true, {read(0x601A, 16, 0x0240)}},
        {SETTER(Pll_0_div_FB_DIV, 63), true, {read(0x602C, 32, 0x0240)}},
        {SETTER(Sips_mode_MODE, 1), false, {}},
        {SETTER(DBG, 65535), true, {}},
        {SETTER(REG_601C, 0xFFFFFFFFu), true, {}},
        {SETTER(REG_6024, 48.0), true, {}},
        {SETTER(ACT_ALPHA, -0.5), true, {}},
        {SETTER(PREVIEW_LINE_TIME, 40000.0), true, {}},
        {SETTER(TIMESTAMP_SEC_FRAC, 0.75), true, {}},
    };
    CameraModuleLog log;
    log.setLevel(LoggerLevel::Debug);
    // A std::range_error from the bus has the same type as a refusal. The cases show it still
    // passes through unchanged and without a log message, so it is not taken for a refusal.
    const std::string addressError = "Address 0x601a outside the mapped range";
    for (const BusErrorCase &c : cases) {
        SCOPED_TRACE(c.call);
        // Each case runs twice, once for each kind of thrown exception.
        for (const auto &thrown :
             {std::make_exception_ptr(DriverFailure()), std::make_exception_ptr(std::range_error(addressError))}) {
            // Only the direction the case names fails, so a read-modify-write can complete its
            // read before its write fails.
            bus_->readFailure = c.failWrite ? nullptr : thrown;
            bus_->writeFailure = c.failWrite ? thrown : nullptr;
            // The registers the cases use are reset to 0x0240 each round, 16 bits wide at 0x601A
            // and 32 bits elsewhere, matching the reads listed in before.
            for (std::uint16_t address : {0x601A, 0x602C, 0xF03C})
                bus_->setRegister(address, address == 0x601A ? 16 : 32, 0x0240);
            bus_->transfers.clear();
            log.messages.clear();
            // The exception is first caught whatever its type and then rethrown below, so every
            // type reaches the classification and none escapes the loop.
            std::exception_ptr caught;
            try {
                c.invoke(sensor_);
            } catch (...) {
                caught = std::current_exception();
            }
            ASSERT_TRUE(caught) << "no exception";
            try {
                // DriverFailure and std::range_error are separate kinds of std::runtime_error, so
                // each handler catches only its own. Reaching the last handler means the sensor
                // threw an exception of its own instead.
                std::rethrow_exception(caught);
            } catch (const DriverFailure &error) {
                EXPECT_STREQ(error.what(), "I2C transfer to 0x3C failed: Remote I/O error");
            } catch (const std::range_error &error) {
                EXPECT_EQ(error.what(), addressError);
            } catch (...) {
                ADD_FAILURE() << "the bus device's exception was replaced";
            }
            EXPECT_EQ(bus_->transfers, c.before);
            EXPECT_TRUE(log.messages.empty()) << "a bus error was logged as a refusal";
        }
    }
    bus_->readFailure = bus_->writeFailure = nullptr;
    // A refused value makes no transfer, so a broken bus does not matter.
    bus_->readFailure = bus_->writeFailure = std::make_exception_ptr(DriverFailure());
    // Each of these values fails its range check, so the throwing bus is never reached. BRIGHTNESS
    // 1e30 saturates to the signed 32-bit maximum in units of 2^-12, shown as 524288.
    EXPECT_EQ(refusalOf([&] { sensor_.set_CTRL(-5); }), "CTRL: Value -5 outside range 0...65535.");
    EXPECT_EQ(refusalOf([&] { sensor_.set_Sys_start_STALL_MODE(4); }),
              "Sys_start_STALL_MODE: Value 4 outside range 0...3.");
    EXPECT_EQ(refusalOf([&] { sensor_.set_BRIGHTNESS(1e30); }), "BRIGHTNESS: Value 524288 outside range -8...7.99976.");
    bus_->readFailure = bus_->writeFailure = nullptr;
}

TEST_F(IspSensorExamples, TheBusDeviceIsReachableForTransfersWithoutAccessor)
{
    // busDevice gives back the very object the sensor was built with, so callers can make
    // transfers that no accessor covers.
    EXPECT_EQ(&sensor_.busDevice(), bus_);
}

TEST(IspSensorLifetime, DestroyingTheSensorDestroysItsBusDevice)
{
    // Watched reports its destruction through a reference to a flag outside it. The sensor owns
    // the unique_ptr it was given, so leaving the inner scope destroys the device with it.
    struct Watched : FakeIspBus {
        explicit Watched(bool &destroyed) : destroyed_(destroyed) {}
        ~Watched() override { destroyed_ = true; }
        bool &destroyed_;
    };
    bool destroyed = false;
    {
        IspSensor sensor(std::make_unique<Watched>(destroyed));
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace isp_test
