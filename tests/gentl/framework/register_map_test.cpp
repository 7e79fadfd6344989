/*
 * Exercises CRegisterMap, a store of declared registers found by start address and byte length,
 * through two paths. The checked ReadPort/WritePort enforce access bits, range and address rules,
 * and call each register's IRegisterSpace hook with the register start. The unchecked
 * Read/Write/ReadUInt32/WriteUInt32/WriteString skip the access bits and do not call the read
 * hook. Refusals are exceptions, most of whose messages name the requested address in decimal, and
 * MessageOf captures them for comparison. The tests also pin how declared lengths are padded or
 * cut, and how the hook data helpers decode buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "gentl/framework/register_map.h"

namespace {

constexpr int32_t kRO = CRegisterMap::kReadOnly;
constexpr int32_t kWO = CRegisterMap::kWriteOnly;
constexpr int32_t kRW = CRegisterMap::kReadWrite;

// Runs the call and returns the message of an Exception it throws, or "no exception" when it
// returns normally. An exception of any other type escapes and fails the test.
template <typename Exception, typename Call>
std::string MessageOf(Call &&call)
{
    try {
        call();
    } catch (const Exception &error) {
        return error.what();
    }
    return "no exception";
}

// Records the last address and size it sees and counts reads. A read of at least four bytes
// overwrites the register's first four bytes with refreshValue, so a test can tell whether the
// hook ran before the bytes were copied out.
class RecordingHook : public IRegisterSpace {
public:
    int OnRegisterWrite(uint64_t address, uint8_t *, size_t size) override
    {
        lastWriteAddress = address;
        lastWriteSize = size;
        // Lets a test check that a throwing hook leaves the register as it was.
        if (failWrites)
            throw std::runtime_error("hook refused");
        return 7;
    }
    int OnRegisterRead(uint64_t address, uint8_t *data, size_t size) override
    {
        lastReadAddress = address;
        ++reads;
        if (size >= 4)
            std::memcpy(data, &refreshValue, 4);
        return 7;
    }

    bool failWrites = false;
    uint32_t refreshValue = 0;
    uint64_t lastWriteAddress = 0;
    size_t lastWriteSize = 0;
    uint64_t lastReadAddress = 0;
    int reads = 0;
};

TEST(RegisterMapTest, DeclaredLengthIsRoundedUpWithZeroBytes)
{
    CRegisterMap map;
    const uint8_t bytes[2] = {0xAB, 0xCD};
    map.DeclareRegister(0x10, kRO, bytes, sizeof bytes, nullptr);

    // Preset to 1 so the zeros at offsets 2 and 3 can only come from the register padding its 2
    // declared bytes up to 4.
    uint8_t read[4] = {1, 1, 1, 1};
    map.ReadPort(0x10, read, sizeof read);
    EXPECT_EQ(read[0], 0xAB);
    EXPECT_EQ(read[1], 0xCD);
    EXPECT_EQ(read[2], 0);
    EXPECT_EQ(read[3], 0);
}

TEST(RegisterMapTest, ReadsAndWritesStartingInsideARegister)
{
    CRegisterMap map;
    map.DeclareUInt64Register(0x100, kRW, 0x1122334455667788ull, nullptr);

    uint16_t middle = 0;
    // The value is stored as 88 77 66 55 44 33 22 11. Offset 2 yields 66 55, read as 0x5566.
    map.ReadPort(0x102, &middle, sizeof middle);
    EXPECT_EQ(middle, 0x5566);

    const uint16_t value = 0xBEEF;
    // Bytes EF BE replace the top two bytes 22 11 at offset 6, giving 0xBEEF334455667788 in the
    // unchecked read below.
    map.WritePort(0x106, &value, sizeof value);
    uint64_t whole = 0;
    map.Read(0x100, &whole, sizeof whole);
    EXPECT_EQ(whole, 0xBEEF334455667788ull);
}

TEST(RegisterMapTest, RefusedAccessesNameTheRequestedAddress)
{
    CRegisterMap map;
    map.DeclareUInt32Register(0x10, kRW, 0, nullptr);
    map.DeclareUInt32Register(0x20, kRW, 0, nullptr);
    uint8_t buffer[8] = {};

    // 0x12 lies inside the register at 0x10, but offset 2 plus 4 bytes exceeds its length 4. That
    // makes it a range error, not an unknown address.
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { map.ReadPort(0x12, buffer, 4); }),
              "Register 18 read access range error.");
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { map.WritePort(0x10, buffer, 8); }),
              "Register 16 write access range error.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { map.ReadPort(0x4, buffer, 4); }), "Register 4 is not available.");
    // 0x18 falls in the gap after the register ending at 0x13 and before the one at 0x20.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { map.ReadPort(0x18, buffer, 4); }),
              "Register 24 is not available.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { map.WritePort(0x30, buffer, 4); }),
              "Register 48 is not available.");
    // The all-ones address is refused both for an access and for a declaration.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { map.ReadPort(~uint64_t{0}, buffer, 4); }), "Address is invalid.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { map.DeclareUInt32Register(~uint64_t{0}, kRW, 0, nullptr); }),
              "Address is invalid.");
}

// A length that makes offset + length wrap around must be refused, never copied.
TEST(RegisterMapTest, RangeCheckRefusesLengthsThatWrapAround)
{
    CRegisterMap map;
    map.DeclareUInt32Register(0x10, kRW, 0x01020304, nullptr);
    uint8_t buffer[4] = {};
    const size_t huge = std::numeric_limits<size_t>::max();

    // Offset + length wraps to 1 in each of these: a sum-based check lets them through.
    const std::pair<uint64_t, size_t> wrapping[] = {{0x12, huge}, {0x13, huge}, {0x13, huge - 1}, {0x10, huge}};
    // For example, 0x12 is offset 2 into the register, and 2 + SIZE_MAX wraps to 1, which a check
    // of offset + length against 4 would accept.
    for (const auto &[address, length] : wrapping) {
        SCOPED_TRACE(address);
        EXPECT_THROW(map.ReadPort(address, buffer, length), std::out_of_range);
        EXPECT_THROW(map.WritePort(address, buffer, length), std::out_of_range);
        EXPECT_THROW(map.Read(address, buffer, length), std::out_of_range);
        EXPECT_THROW(map.Write(address, buffer, length), std::out_of_range);
    }
    // The register still holds its declared value, so none of the refused writes copied anything.
    EXPECT_EQ(map.ReadUInt32(0x10), 0x01020304u);
}

TEST(RegisterMapTest, RegisterNearTheTopOfTheAddressSpace)
{
    CRegisterMap map;
    // The register covers top to top + 3, one below the all-ones address. A 1-byte read at top + 3
    // fits; a 2-byte read would need the all-ones byte and is refused.
    const uint64_t top = ~uint64_t{0} - 4;
    map.DeclareUInt32Register(top, kRW, 0xA5A5A5A5, nullptr);
    uint8_t byte = 0;
    map.ReadPort(top + 3, &byte, 1);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_THROW(map.ReadPort(top + 3, &byte, 2), std::out_of_range);
}

TEST(RegisterMapTest, AccessBitsApplyToCheckedAccessesOnly)
{
    CRegisterMap map;
    map.DeclareUInt32Register(0x0, kWO, 5, nullptr);
    map.DeclareUInt32Register(0x4, kRO, 6, nullptr);
    uint32_t value = 0;

    EXPECT_EQ(MessageOf<CRegisterMap::access_error>([&] { map.ReadPort(0x0, &value, 4); }),
              "Register 0 is not readable.");
    EXPECT_EQ(MessageOf<CRegisterMap::access_error>([&] { map.WritePort(0x4, &value, 4); }),
              "Register 4 is not writable.");
    // The unchecked Read and WriteUInt32 ignore the write-only and read-only bits.
    map.Read(0x0, &value, 4);
    EXPECT_EQ(value, 5u);
    map.WriteUInt32(0x4, 9);
    map.ReadPort(0x4, &value, 4);
    EXPECT_EQ(value, 9u);
}

TEST(RegisterMapTest, DuplicateStartIsRefusedButOverlapIsAccepted)
{
    CRegisterMap map;
    map.DeclareUInt64Register(0x10, kRO, 0x1111111111111111ull, nullptr);
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { map.DeclareUInt32Register(0x10, kRO, 0, nullptr); }),
              "Register 16 already declared.");

    // 0x14 lies inside the 8-byte register at 0x10, yet declaring there is allowed. A lookup at
    // 0x14 finds the new register rather than the old one.
    map.DeclareUInt32Register(0x14, kRO, 0x22222222, nullptr);
    EXPECT_EQ(map.ReadUInt32(0x14), 0x22222222u);
}

TEST(RegisterMapTest, ClearRemovesEveryRegister)
{
    CRegisterMap map;
    map.DeclareUInt32Register(0x10, kRO, 1, nullptr);
    map.Clear();
    // After Clear the address is unknown again, hence invalid_argument, and the same start may be
    // declared anew.
    EXPECT_THROW(map.ReadUInt32(0x10), std::invalid_argument);
    map.DeclareUInt32Register(0x10, kRO, 2, nullptr);
    EXPECT_EQ(map.ReadUInt32(0x10), 2u);
}

TEST(RegisterMapTest, HooksRunOnCheckedAccessesWithTheRegisterStart)
{
    CRegisterMap map;
    RecordingHook hook;
    map.DeclareUInt64Register(0x40, kRW, 0, &hook);
    hook.refreshValue = 0x12345678;

    uint16_t half = 0;
    // The hook receives the start 0x40 and writes 78 56 34 12 into bytes 0 to 3. Offset 2 then
    // yields 34 12, which is 0x1234.
    map.ReadPort(0x42, &half, sizeof half);
    EXPECT_EQ(hook.lastReadAddress, 0x40u);
    EXPECT_EQ(half, 0x1234);

    const uint16_t value = 1;
    map.WritePort(0x44, &value, sizeof value);
    EXPECT_EQ(hook.lastWriteAddress, 0x40u);
    // A 2-byte write still reports the full 8-byte register size to the hook.
    EXPECT_EQ(hook.lastWriteSize, 8u);

    const int readsBefore = hook.reads;
    // Unchecked accesses do not call the read hook, so the count stays the same.
    map.Read(0x40, &half, sizeof half);
    map.WriteUInt32(0x40, 3);
    EXPECT_EQ(hook.reads, readsBefore);
}

TEST(RegisterMapTest, FailingWriteHookRestoresThePreviousBytes)
{
    CRegisterMap map;
    RecordingHook hook;
    map.DeclareUInt32Register(0x8, kRW, 0xCAFEF00D, &hook);
    hook.failWrites = true;

    const uint32_t value = 1;
    // The hook throws after seeing the write, and the map must put 0xCAFEF00D back.
    EXPECT_THROW(map.WritePort(0x8, &value, sizeof value), std::runtime_error);
    EXPECT_EQ(map.ReadUInt32(0x8), 0xCAFEF00Du);
}

TEST(RegisterMapTest, StringRegistersAreCutToTheirLength)
{
    CRegisterMap map;
    const std::string longText(70, 'x');
    // A 70-character source declared with length 64 keeps only its first 64 characters, and the
    // register is exactly 64 bytes long.
    map.DeclareStringRegister(0x0, kRO, longText.c_str(), 64, nullptr);
    map.DeclareStringRegister(0x100, kRO, "abc", 8, nullptr);

    char text[64];
    map.ReadPort(0x0, text, sizeof text);
    EXPECT_EQ(std::string(text, sizeof text), std::string(64, 'x'));
    EXPECT_THROW(map.ReadPort(0x0, text, 65), std::out_of_range);

    char shortText[8];
    map.ReadPort(0x100, shortText, sizeof shortText);
    // A shorter text is padded with zeros up to the declared 8 bytes.
    EXPECT_EQ(std::string(shortText, sizeof shortText), std::string("abc\0\0\0\0\0", 8));

    map.WriteString(0x100, "defgh");
    map.ReadPort(0x100, shortText, sizeof shortText);
    EXPECT_STREQ(shortText, "defgh");
    // Nine characters do not fit in the 8-byte register, so WriteString refuses them.
    EXPECT_THROW(map.WriteString(0x100, "012345678"), std::out_of_range);
}

TEST(RegisterMapTest, RegistersWithoutBytes)
{
    CRegisterMap map;
    // A null byte pointer, or a zero length, leaves a register with no bytes. Only a zero-length
    // read succeeds, and 0x1 is inside no register.
    map.DeclareRegister(0x0, kRW, nullptr, 16, nullptr);
    map.DeclareStringRegister(0x10, kRW, "text", 0, nullptr);
    uint8_t byte = 0;
    map.ReadPort(0x0, &byte, 0);
    EXPECT_THROW(map.ReadPort(0x0, &byte, 1), std::out_of_range);
    EXPECT_THROW(map.ReadPort(0x10, &byte, 1), std::out_of_range);
    EXPECT_THROW(map.ReadPort(0x1, &byte, 1), std::invalid_argument);
}

TEST(RegisterMapTest, HookDataHelpers)
{
    uint8_t data[4] = {0x78, 0x56, 0x34, 0x12};
    // Hook buffers are decoded little-endian: 78 56 34 12 gives 0x12345678.
    EXPECT_EQ(GetRegisterDataUInt32(data, 4), 0x12345678u);
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { GetRegisterDataUInt32(nullptr, 4); }),
              "pUiRegisterData is not valid.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { GetRegisterDataUInt32(data, 3); }),
              "uiRegisterDataSize is to small");

    SetRegisterDataUInt32(0xA1B2C3D4, data, 4);
    EXPECT_EQ(GetRegisterDataUInt32(data, 4), 0xA1B2C3D4u);
    // The setter refuses a size of 8, so it needs an exact match, while the getter here is refused
    // only for a size below four.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { SetRegisterDataUInt32(1, data, 8); }),
              "uiRegisterDataSize not match needed size");
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { SetRegisterDataUInt32(1, nullptr, 4); }),
              "pUiRegisterData is not valid.");
}

} // namespace
