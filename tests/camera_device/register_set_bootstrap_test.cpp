#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Bytes = std::vector<uint8_t>;

Bytes TextField(const std::string &text)
{
    Bytes field(64, 0);
    std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), field.size()));
    return field;
}

Bytes BigEndian64(uint64_t value)
{
    Bytes bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    return bytes;
}

class BootstrapBlockTest : public RegisterSetTest {
protected:
    BootstrapBlockTest() { Open(); }

    std::string ReadText(uint32_t address, uint32_t length = 64)
    {
        std::vector<char> text(length + 1, '\0');
        EXPECT_EQ(Map().read(address, text.data(), length), 0);
        return text.data();
    }
};

TEST_F(BootstrapBlockTest, SerialNumberIsTheTextAfterTheFirstColon)
{
    const struct {
        const char *field;
        const char *serial;
    } cases[] = {{"VX:12345", "12345"}, {"12345", "12345"}, {"VX:A:B", "A:B"}, {"VX:", ""}};
    for (const auto &c : cases) {
        bridge_->set(0x144, TextField(c.field));
        EXPECT_EQ(ReadText(0x144), c.serial) << c.field;
    }
}

TEST_F(BootstrapBlockTest, TextsComeFromTheCameraAtEveryRead)
{
    bridge_->set(0x004, TextField("Vendor"));
    EXPECT_EQ(ReadText(0x004), "Vendor");
    bridge_->set(0x004, TextField("Other"));
    EXPECT_EQ(ReadText(0x004), "Other");
    // A 64-character field has no terminator on the camera.
    bridge_->set(0x044, Bytes(64, 'M'));
    EXPECT_EQ(ReadText(0x044), std::string(64, 'M'));
}

TEST_F(BootstrapBlockTest, UserDefinedNameKeepsTheBytesNotWritten)
{
    bridge_->set(0x184, TextField("camera-one"));
    ASSERT_EQ(Map().write(0x184 + 7, "two", 3), 0);
    EXPECT_EQ(bridge_->get(0x184, 64), TextField("camera-two"));
    EXPECT_EQ(ReadText(0x184), "camera-two");
}

// The register is the low half of the 64-bit field: a write keeps the high
// half the camera holds.
TEST_F(BootstrapBlockTest, DeviceConfigurationWriteChangesOnlyItsHalf)
{
    bridge_->set(0x1E0, BigEndian64(0x1122334455667788ull));
    ASSERT_EQ(Write32(0x1E0, 0xCAFEF00D), 0);
    EXPECT_EQ(bridge_->get(0x1E0, 8), BigEndian64(0x11223344CAFEF00Dull));
    EXPECT_EQ(Read32(0x1E0), 0xCAFEF00Du);
}

TEST_F(BootstrapBlockTest, TimestampLatchReadsZeroWithoutATransfer)
{
    EXPECT_EQ(Read32(0x1F8), 0u);
    EXPECT_TRUE(bridge_->transfers().empty());
    ASSERT_EQ(Write32(0x1F8, 1), 0);
    EXPECT_FALSE(bridge_->transfers().empty());
}

TEST_F(BootstrapBlockTest, WideRegistersReadTheWholeField)
{
    bridge_->set(0x1F0, BigEndian64(0x0102030405060708ull));
    uint64_t timestamp = 0;
    ASSERT_EQ(Map().read(0x1F0, &timestamp, 8), 0);
    EXPECT_EQ(timestamp, 0x0102030405060708ull);
}

TEST_F(BootstrapBlockTest, ReadOnlyFieldsRefuseWritesWithoutATransfer)
{
    for (uint32_t address : {0x000u, 0x004u, 0x144u, 0x1C4u, 0x1CCu, 0x1F0u}) {
        EXPECT_NE(Write32(address, 1), 0) << std::hex << address;
    }
    EXPECT_TRUE(bridge_->transfers().empty());
}

} // namespace
