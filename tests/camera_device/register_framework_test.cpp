#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "camera_device/registers/bool_register.h"
#include "camera_device/registers/enum_register.h"
#include "camera_device/registers/numeric_register.h"
#include "camera_device/registers/string_register.h"
#include "camera_device/registers/uint64_register.h"
#include "tests/camera_device/register_test_support.h"

namespace {

using IntRegister = AppliedRegister<NumericRWRegister<int>>;
using UintRegister = AppliedRegister<NumericRWRegister<unsigned int>>;
using EnumRegister = AppliedRegister<EnumRWRegister<unsigned int>>;
using BoolRegister = AppliedRegister<BoolRWRegister>;
using TextRegister = AppliedRegister<StringRWRegister>;
using TextValueOnlyRegister = AppliedRegister<StringRWRegisterValueOnly>;

constexpr uint32_t kNoEntries = 0;
const uint32_t kEntryValues[] = {10, 20, 30};

// ---- Layout of the blocks -------------------------------------------------

TEST(RegisterLayout, NumericHeaderPublishesMinMaxIncBeforeTheValue)
{
    IntRegister reg(7, nullptr, -4, 100, 1);
    ASSERT_EQ(reg.length(), 16u);
    uint16_t status = 0;
    EXPECT_EQ(Read(reg, 0, 16, status), Words({static_cast<uint32_t>(-4), 100, 1, 7}));
    EXPECT_EQ(status, 0);
    // A read spanning the end of the header and the start of the value.
    const std::vector<uint8_t> span = Read(reg, 10, 4, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(span, (std::vector<uint8_t>{0, 0, 7, 0}));
}

TEST(RegisterLayout, ValueOnlyFlagDropsTheHeader)
{
    IntRegister reg(7, nullptr, 0, 100, 1);
    reg.setFlag(RegisterFlag::ValueOnly, true);
    ASSERT_EQ(reg.length(), 4u);
    uint16_t status = 0;
    EXPECT_EQ(Read(reg, 0, 4, status), Words({7}));
    EXPECT_EQ(WriteWord(reg, 0, 9), 0);
    EXPECT_EQ(reg.value(), 9);
}

TEST(RegisterLayout, EnumerationHeaderIsOneWordPerValidEntry)
{
    EnumRegister reg(2, nullptr, kEntryValues, 3, 0b101u);
    ASSERT_EQ(reg.length(), 132u);
    uint16_t status = 0;
    const std::vector<uint8_t> block = Read(reg, 0, 132, status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> expected = Words({1, 0, 1});
    expected.resize(128, 0);
    const std::vector<uint8_t> value = Words({30});
    expected.insert(expected.end(), value.begin(), value.end());
    EXPECT_EQ(block, expected);
}

TEST(RegisterLayout, EnumerationWithoutTableShowsTheIndex)
{
    AppliedRegister<EnumRWRegisterValueOnly<unsigned int>> reg(5, nullptr, nullptr, kNoEntries, ~0u);
    uint16_t status = 0;
    EXPECT_EQ(Read(reg, 0, 4, status), Words({5}));
}

TEST(RegisterLayout, BooleanHeaderPublishesAllowedValues)
{
    BoolRegister reg(true, nullptr, BoolAllowed::True);
    ASSERT_EQ(reg.length(), 12u);
    uint16_t status = 0;
    EXPECT_EQ(Read(reg, 0, 12, status), Words({0, 1, 1}));
}

TEST(RegisterLayout, StringHeaderPublishesMaximumAndTextIsZeroPadded)
{
    TextRegister reg("XYZ", nullptr);
    reg.setMaxLength(6);
    ASSERT_EQ(reg.length(), 4u + 8u);
    uint16_t status = 0;
    std::vector<uint8_t> expected = Words({6});
    for (char c : std::string("XYZ\0\0\0\0\0", 8))
        expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(Read(reg, 0, 12, status), expected);
    // Past the end of the text.
    EXPECT_EQ(Read(reg, 8, 4, status), Words({0}));
}

TEST(RegisterLayout, StringMaximumLengthIsCappedAt512)
{
    TextRegister reg("", nullptr);
    reg.setMaxLength(1000);
    EXPECT_EQ(reg.maxLength(), 512u);
    EXPECT_EQ(reg.length(), 516u);
}

TEST(RegisterLayout, Uint64IsLittleEndian)
{
    StoredRegister<Uint64RORegister> reg(0x0102030405060708ull);
    uint16_t status = 0;
    EXPECT_EQ(Read(reg, 0, 8, status), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Read(reg, 6, 2, status), (std::vector<uint8_t>{2, 1}));
}

// ---- Access flags x operation x policy ------------------------------------

enum class Operation { ReadValue, ReadHeader, WriteValue, WriteHeader };

struct AccessCase {
    uint8_t flags;
    Operation operation;
    uint16_t onFeatureMap;   // DefaultRegisterConfig
    uint16_t onBootstrapMap; // BootstrapRegisterConfig
};

void PrintTo(const AccessCase &c, std::ostream *os)
{
    static const char *const kOperations[] = {"read value", "read header", "write value", "write header"};
    *os << "flags 0x" << std::hex << static_cast<int>(c.flags) << ", " << kOperations[static_cast<int>(c.operation)];
}

class AccessMatrix : public ::testing::TestWithParam<AccessCase> {
protected:
    static constexpr uint32_t kBase = 0x100;

    uint16_t Run(IRegisterMapConfig &policy, std::vector<uint8_t> &readBytes)
    {
        RegisterMapEntry entries[] = {{kBase, &reg_}};
        RegisterMap map(0x200, entries, 1, &policy);
        reg_.setFlags(GetParam().flags);
        readBytes.assign(16, 0xAA);
        switch (GetParam().operation) {
        case Operation::ReadValue:
            return map.read(kBase + 12, readBytes.data(), 4);
        case Operation::ReadHeader:
            return map.read(kBase, readBytes.data(), 12);
        case Operation::WriteValue:
            return WriteWord(map, kBase + 12, 8);
        case Operation::WriteHeader:
            return WriteWord(map, kBase + 4, 8);
        }
        return 0xFFFF;
    }

    void ExpectOutcome(uint16_t status, uint16_t expected, const std::vector<uint8_t> &readBytes)
    {
        EXPECT_EQ(status, expected);
        const bool write =
            GetParam().operation == Operation::WriteValue || GetParam().operation == Operation::WriteHeader;
        if (write) {
            EXPECT_EQ(reg_.value(), status == 0 ? 8 : 5);
            EXPECT_EQ(camera_.calls, status == 0 ? 1 : 0);
        } else if (status == 0 && GetParam().operation == Operation::ReadValue) {
            // Refusals let through by the policy read as zeros.
            const bool readable = (GetParam().flags & 0x0B) == 0x03;
            EXPECT_EQ(std::vector<uint8_t>(readBytes.begin(), readBytes.begin() + 4), Words({readable ? 5u : 0u}));
            EXPECT_EQ(std::vector<uint8_t>(readBytes.begin() + 4, readBytes.end()), std::vector<uint8_t>(12, 0xAA));
        } else if (GetParam().operation == Operation::ReadHeader) {
            // The header is copied before the value's refusal is known.
            EXPECT_EQ(std::vector<uint8_t>(readBytes.begin(), readBytes.begin() + 12), Words({0, 10, 1}));
        }
    }

    CameraCall camera_;
    IntRegister reg_{5, camera_.Apply<int>(), 0, 10, 1};
};

TEST_P(AccessMatrix, ThroughFeatureMap)
{
    DefaultRegisterConfig policy;
    std::vector<uint8_t> bytes;
    const uint16_t status = Run(policy, bytes);
    ExpectOutcome(status, GetParam().onFeatureMap, bytes);
}

TEST_P(AccessMatrix, ThroughBootstrapMap)
{
    BootstrapRegisterConfig policy;
    std::vector<uint8_t> bytes;
    const uint16_t status = Run(policy, bytes);
    ExpectOutcome(status, GetParam().onBootstrapMap, bytes);
}

using namespace RegisterFlag;
constexpr uint8_t kUsable = Implemented | Available;
constexpr uint8_t kUnavailable = Implemented;
constexpr uint8_t kNotImplemented = 0;

INSTANTIATE_TEST_SUITE_P(Flags, AccessMatrix,
                         ::testing::Values(AccessCase{kUsable, Operation::ReadValue, 0, 0},
                                           AccessCase{kUsable, Operation::ReadHeader, 0, 0},
                                           AccessCase{kUsable, Operation::WriteValue, 0, 0},
                                           AccessCase{kUsable, Operation::WriteHeader, 0x8004, 0x8004},
                                           // Not implemented: reads of the feature map see zeros, writes are refused.
                                           AccessCase{kNotImplemented, Operation::ReadValue, 0, 0x8003},
                                           AccessCase{kNotImplemented, Operation::ReadHeader, 0, 0x8003},
                                           AccessCase{kNotImplemented, Operation::WriteValue, 0x8003, 0x8003},
                                           AccessCase{kNotImplemented, Operation::WriteHeader, 0x8004, 0x8004},
                                           AccessCase{kUnavailable, Operation::ReadValue, 0, 0x8006},
                                           AccessCase{kUnavailable, Operation::ReadHeader, 0, 0x8006},
                                           AccessCase{kUnavailable, Operation::WriteValue, 0x8004, 0x8006},
                                           AccessCase{kUsable | WriteLocked, Operation::ReadValue, 0, 0},
                                           AccessCase{kUsable | WriteLocked, Operation::WriteValue, 0x8004, 0x8004},
                                           AccessCase{kUsable | WriteOnly, Operation::ReadValue, 0x8006, 0x8006},
                                           AccessCase{kUsable | WriteOnly, Operation::ReadHeader, 0x8006, 0x8006},
                                           AccessCase{kUsable | WriteOnly, Operation::WriteValue, 0, 0},
                                           // Unchecked writes skip the access checks but not the header.
                                           AccessCase{Unchecked, Operation::WriteValue, 0, 0},
                                           AccessCase{Unchecked | WriteLocked, Operation::WriteValue, 0, 0},
                                           AccessCase{Unchecked, Operation::WriteHeader, 0x8004, 0x8004},
                                           AccessCase{Unchecked, Operation::ReadValue, 0, 0x8003}));

struct ReadOnlyCase {
    uint8_t flags;
    uint16_t status;
};

class ReadOnlyRefusal : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyRefusal, EveryReadOnlyClassRefusesWritesAlike)
{
    StoredRegister<NumericRORegister<int>> numeric(1);
    StoredRegister<EnumRORegister<unsigned int>> enumeration(0, nullptr, kNoEntries, ~0u);
    StoredRegister<BoolRORegister> boolean(true);
    StoredRegister<StringRORegister> text("ab");
    text.setMaxLength(4);
    StoredRegister<Uint64RORegister> wide(1);
    const uint8_t bytes[4] = {0, 0, 0, 0};
    for (RegisterBase *reg : std::initializer_list<RegisterBase *>{&numeric, &enumeration, &boolean, &text, &wide}) {
        reg->setFlags(GetParam().flags);
        EXPECT_EQ(reg->write(0, bytes, 4), GetParam().status);
    }
    EXPECT_EQ(numeric.value(), 1);
    EXPECT_EQ(text.value(), "ab");
}

INSTANTIATE_TEST_SUITE_P(Flags, ReadOnlyRefusal,
                         ::testing::Values(ReadOnlyCase{kUsable, RegisterAccessStatus::WriteProtected},
                                           ReadOnlyCase{kUnavailable, RegisterAccessStatus::WriteUnavailable},
                                           ReadOnlyCase{kNotImplemented, RegisterAccessStatus::NotImplemented},
                                           ReadOnlyCase{Unchecked, RegisterAccessStatus::WriteProtected}));

TEST(RegisterPolicy, TablesForReadsAndWrites)
{
    struct Row {
        uint16_t code;
        uint16_t featureRead, featureWrite, bootstrapRead, bootstrapWrite;
    };
    const Row rows[] = {
        {RegisterAccessStatus::NotImplemented, 0, 0x8003, 0x8003, 0x8003},
        {RegisterAccessStatus::WriteUnavailable, 0x8004, 0x8004, 0x8006, 0x8006},
        {RegisterAccessStatus::ReadUnavailable, 0, 0x8006, 0x8006, 0x8006},
        {RegisterAccessStatus::WriteProtected, 0x8004, 0x8004, 0x8004, 0x8004},
        {RegisterAccessStatus::WriteOnly, 0x8006, 0x8006, 0x8006, 0x8006},
        {RegisterAccessStatus::InvalidValue, 0x8002, 0x8002, 0x8006, 0x8006},
        // Anything else passes unchanged.
        {0, 0, 0, 0, 0},
        {0x8006, 0x8006, 0x8006, 0x8006, 0x8006},
        {0xE007, 0xE007, 0xE007, 0xE007, 0xE007},
    };
    DefaultRegisterConfig feature;
    BootstrapRegisterConfig bootstrap;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(feature.MapStatus(row.code, RegisterAccess::Read), row.featureRead);
        EXPECT_EQ(feature.MapStatus(row.code, RegisterAccess::Write), row.featureWrite);
        EXPECT_EQ(bootstrap.MapStatus(row.code, RegisterAccess::Read), row.bootstrapRead);
        EXPECT_EQ(bootstrap.MapStatus(row.code, RegisterAccess::Write), row.bootstrapWrite);
    }
    EXPECT_EQ(feature.OnUnmappedRead(), 0);
    EXPECT_EQ(feature.OnUnmappedWrite(), 0x8003);
    EXPECT_EQ(bootstrap.OnUnmappedRead(), 0x8003);
    EXPECT_EQ(bootstrap.OnUnmappedWrite(), 0x8003);
}

// ---- Value checks ---------------------------------------------------------

struct NumericCase {
    int min, max, inc, value;
    bool accepted;
};

class SignedNumericCheck : public ::testing::TestWithParam<NumericCase> {};

TEST_P(SignedNumericCheck, RangeAndIncrementGrid)
{
    const NumericCase &c = GetParam();
    CameraCall camera;
    IntRegister reg(c.min, camera.Apply<int>(), c.min, c.max, c.inc);
    EXPECT_EQ(WriteWord(reg, 12, static_cast<uint32_t>(c.value)), c.accepted ? 0 : RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(reg.value(), c.accepted ? c.value : c.min);
    EXPECT_EQ(camera.calls, c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedNumericCheck,
                         ::testing::Values(NumericCase{-10, 10, 5, -10, true}, NumericCase{-10, 10, 5, -5, true},
                                           NumericCase{-10, 10, 5, 10, true}, NumericCase{-10, 10, 5, 3, false},
                                           NumericCase{-10, 10, 5, 11, false}, NumericCase{-10, 10, 5, -11, false},
                                           NumericCase{4, 40, 0, 4, true}, NumericCase{4, 40, 0, 5, false},
                                           // Remainders that would overflow in 32 bits.
                                           NumericCase{INT_MIN, INT_MAX, -1, 0, true},
                                           NumericCase{INT_MIN, INT_MAX, -1, INT_MAX, true}));

TEST(NumericCheck, UnsignedRegistersCompareUnsigned)
{
    CameraCall camera;
    UintRegister reg(0x10, camera.Apply<unsigned int>(), 0x10u, 0xFFFFFFF0u, 0x10u);
    EXPECT_EQ(WriteWord(reg, 12, 0x80000000u), 0);
    EXPECT_EQ(WriteWord(reg, 12, 0xFFFFFFF0u), 0);
    EXPECT_EQ(WriteWord(reg, 12, 0xFFFFFFFFu), RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(WriteWord(reg, 12, 0x0Fu), RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(reg.value(), 0xFFFFFFF0u);
}

TEST(NumericCheck, PartialWritePatchesTheValueAndChecksTheWhole)
{
    CameraCall camera;
    IntRegister reg(0x00010002, camera.Apply<int>(), 0, 0x0004FFFF, 1);
    const uint8_t upperHalf[2] = {0x03, 0x00};
    EXPECT_EQ(reg.write(14, upperHalf, 2), 0);
    EXPECT_EQ(reg.value(), 0x00030002);
    const uint8_t tooLarge[2] = {0x05, 0x00};
    EXPECT_EQ(reg.write(14, tooLarge, 2), RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(reg.value(), 0x00030002);
    // A write starting in the header is refused even when it reaches the value.
    const uint8_t span[8] = {};
    EXPECT_EQ(reg.write(8, span, 8), RegisterAccessStatus::WriteProtected);
    EXPECT_EQ(reg.value(), 0x00030002);
}

TEST(NumericCheck, UncheckedAcceptsAnyValue)
{
    IntRegister reg(0, nullptr, 0, 10, 2);
    reg.setFlags(RegisterFlag::Unchecked | RegisterFlag::WriteLocked);
    EXPECT_EQ(WriteWord(reg, 12, 1001), 0);
    EXPECT_EQ(reg.value(), 1001);
}

TEST(EnumCheck, WrittenValueIsLookedUpAndMustBeValid)
{
    struct Row {
        uint8_t flags;
        uint32_t written;
        uint16_t status;
        unsigned int index;
    };
    const Row rows[] = {
        {kUsable, 30, 0, 2},
        {kUsable, 20, RegisterAccessStatus::InvalidValue, 0}, // entry 1 not valid
        {kUsable, 40, RegisterAccessStatus::InvalidValue, 0}, // not in the table
        {Unchecked, 20, 0, 1},
        {Unchecked, 40, RegisterAccessStatus::InvalidValue, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.written);
        EnumRegister reg(0, nullptr, kEntryValues, 3, 0b101u);
        reg.setFlags(row.flags);
        EXPECT_EQ(WriteWord(reg, 128, row.written), row.status);
        EXPECT_EQ(reg.value(), row.index);
    }
}

TEST(EnumCheck, WithoutTableTheWordIsTheIndexBelow32)
{
    EnumRegister reg(0, nullptr, nullptr, kNoEntries, 0x80000008u);
    EXPECT_EQ(WriteWord(reg, 128, 3), 0);
    EXPECT_EQ(WriteWord(reg, 128, 31), 0);
    EXPECT_EQ(WriteWord(reg, 128, 4), RegisterAccessStatus::InvalidValue);
    reg.setFlags(RegisterFlag::Unchecked);
    EXPECT_EQ(WriteWord(reg, 128, 32), RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(reg.value(), 31u);
}

TEST(EnumCheck, StoredIndexOutsideTheTableIsRefusedOnReadAndReplaceableByWrite)
{
    EnumRegister reg(7, nullptr, kEntryValues, 3, ~0u);
    uint16_t status = 0;
    Read(reg, 128, 4, status);
    EXPECT_EQ(status, RegisterAccessStatus::InvalidValue);
    EXPECT_EQ(WriteWord(reg, 128, 20), 0);
    EXPECT_EQ(reg.value(), 1u);
}

TEST(BoolCheck, NonzeroIsTrueAndMustBeAllowed)
{
    BoolRegister reg(false, nullptr);
    EXPECT_EQ(WriteWord(reg, 8, 2), 0);
    EXPECT_TRUE(reg.value());
    reg.setAllowed(BoolAllowed::False);
    EXPECT_EQ(WriteWord(reg, 8, 0), 0);
    EXPECT_EQ(WriteWord(reg, 8, 1), RegisterAccessStatus::InvalidValue);
    EXPECT_FALSE(reg.value());
    reg.setFlags(RegisterFlag::Unchecked);
    EXPECT_EQ(WriteWord(reg, 8, 1), 0);
    EXPECT_TRUE(reg.value());
}

// ---- Strings --------------------------------------------------------------

TEST(StringWrite, PatchesTheCurrentText)
{
    TextRegister reg("XYZ", nullptr);
    reg.setMaxLength(8);
    EXPECT_EQ(reg.write(4, "AB", 2), 0);
    EXPECT_EQ(reg.value(), "ABZ");
}

TEST(StringWrite, TextNeverExceedsTheMaximumLength)
{
    struct Row {
        uint32_t maxLength;
        std::string current;
        uint32_t offset; // into the value
        std::string written;
        std::string stored;
    };
    const Row rows[] = {
        {5, "", 0, "QQQQQQQQ", "QQQQQ"},    // the whole rounded block
        {5, "ab", 6, "Z", "ab"},            // only padding bytes written
        {4, "toolongtext", 0, "A", "Aool"}, // a current text over the maximum
        {512, std::string(600, 'x'), 511, "y", std::string(511, 'x') + "y"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.written);
        for (bool valueOnly : {false, true}) {
            TextRegister reg(row.current, nullptr);
            reg.setMaxLength(row.maxLength);
            reg.setFlag(RegisterFlag::ValueOnly, valueOnly);
            const uint32_t offset = row.offset + (valueOnly ? 0 : StringRWRegister::kHeaderSize);
            EXPECT_EQ(reg.write(offset, row.written.data(), static_cast<uint32_t>(row.written.size())), 0);
            EXPECT_EQ(reg.value(), row.stored);
        }
    }
}

TEST(StringWrite, ValueOnlyClassHasNoHeader)
{
    TextValueOnlyRegister reg("abc", nullptr);
    reg.setMaxLength(3);
    ASSERT_EQ(reg.length(), 4u);
    EXPECT_EQ(reg.write(0, "xyzw", 4), 0);
    EXPECT_EQ(reg.value(), "xyz");
}

// ---- Values are stored only when the camera accepted them -----------------

TEST(AppliedValue, RefusedApplyLeavesTheStoredValue)
{
    CameraCall camera;
    camera.answer = 0x8006;
    IntRegister numeric(1, camera.Apply<int>(), 0, 10, 1);
    EnumRegister enumeration(0, camera.Apply<unsigned int>(), kEntryValues, 3, ~0u);
    BoolRegister boolean(false, camera.Apply<bool>());
    TextRegister text("old", camera.Apply<std::string>());
    text.setMaxLength(8);
    RegisterMapEntry entries[] = {{0x000, &numeric}, {0x100, &enumeration}, {0x200, &boolean}, {0x300, &text}};
    RegisterMap map(0x400, entries, 4);

    EXPECT_EQ(WriteWord(map, 0x000 + 12, 2), 0x8006);
    EXPECT_EQ(WriteWord(map, 0x100 + 128, 20), 0x8006);
    EXPECT_EQ(WriteWord(map, 0x200 + 8, 1), 0x8006);
    EXPECT_EQ(map.write(0x300 + 4, "new", 3), 0x8006);
    EXPECT_EQ(camera.calls, 4);
    EXPECT_EQ(numeric.value(), 1);
    EXPECT_EQ(enumeration.value(), 0u);
    EXPECT_FALSE(boolean.value());
    EXPECT_EQ(text.value(), "old");
}

TEST(AppliedValue, ThrowingApplyPassesThroughAndStoresNothing)
{
    IntRegister reg(
        1, [](int &) -> uint16_t { throw std::runtime_error("camera gone"); }, 0, 10, 1);
    RegisterMapEntry entries[] = {{0, &reg}};
    RegisterMap map(0x10, entries, 1);
    EXPECT_THROW(WriteWord(map, 12, 2), std::runtime_error);
    EXPECT_EQ(reg.value(), 1);
}

TEST(AppliedValue, ApplyMayBringTheValueIntoLimitsBeforeItIsStored)
{
    IntRegister reg(
        1,
        [](int &value) {
            value = value / 2 * 2;
            return uint16_t{0};
        },
        0, 10, 1);
    EXPECT_EQ(WriteWord(reg, 12, 7), 0);
    EXPECT_EQ(reg.value(), 6);
}

// ---- Register maps ---------------------------------------------------------

class MapFixture : public ::testing::Test {
protected:
    MapFixture()
    {
        for (IntRegister *reg : {&a_, &b_, &c_})
            reg->setFlag(RegisterFlag::ValueOnly, true);
    }

    RegisterMap Map(IRegisterMapConfig *policy) { return RegisterMap(0x40, entries_, 3, policy); }

    CameraCall camera_;
    IntRegister a_{1, camera_.Apply<int>(), 0, 100, 1};
    IntRegister b_{2, camera_.Apply<int>(), 0, 100, 1};
    IntRegister c_{3, camera_.Apply<int>(), 0, 100, 1};
    // a and b are adjacent; a gap lies before c.
    RegisterMapEntry entries_[3] = {{0x10, &a_}, {0x14, &b_}, {0x20, &c_}};
    BootstrapRegisterConfig bootstrap_;
};

TEST_F(MapFixture, ReadFillsGapsWithZeros)
{
    RegisterMap map = Map(nullptr);
    uint16_t status = 0;
    std::vector<uint8_t> expected = Words({0, 0, 0, 0, 1, 2, 0, 0, 3, 0});
    EXPECT_EQ(Read(map, 0, 0x28, status), expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(map, 0x12, 4, status), (std::vector<uint8_t>{0, 0, 2, 0}));
}

TEST_F(MapFixture, ZeroLengthTouchesNothing)
{
    a_.setFlags(0);
    RegisterMap map = Map(&bootstrap_);
    EXPECT_EQ(map.read(0x10, nullptr, 0), 0);
    EXPECT_EQ(map.write(0x10, nullptr, 0), 0);
    EXPECT_EQ(camera_.calls, 0);
}

TEST_F(MapFixture, GapsAndTheEndOfTheMapFollowThePolicy)
{
    struct Row {
        uint32_t address, length;
        uint16_t featureRead, featureWrite, bootstrapRead, bootstrapWrite;
    };
    const Row rows[] = {
        {0x00, 4, 0, 0x8003, 0x8003, 0x8003},    // before the first entry
        {0x18, 8, 0, 0x8003, 0x8003, 0x8003},    // between entries
        {0x24, 4, 0, 0x8003, 0x8003, 0x8003},    // beyond the last entry
        {0x1C, 8, 0, 0x8003, 0x8003, 0x8003},    // gap, then a register
        {0x10, 8, 0, 0, 0, 0},                   // two adjacent registers
        {0x10, 0x30, 0, 0x8003, 0x8003, 0x8003}, // runs past the last entry
    };
    DefaultRegisterConfig feature;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address);
        std::vector<uint8_t> bytes(row.length, 0);
        RegisterMap featureMap = Map(&feature);
        RegisterMap bootstrapMap = Map(&bootstrap_);
        EXPECT_EQ(featureMap.read(row.address, bytes.data(), row.length), row.featureRead);
        EXPECT_EQ(bootstrapMap.read(row.address, bytes.data(), row.length), row.bootstrapRead);
        EXPECT_EQ(featureMap.write(row.address, bytes.data(), row.length), row.featureWrite);
        EXPECT_EQ(bootstrapMap.write(row.address, bytes.data(), row.length), row.bootstrapWrite);
    }
    // A gap before c stops the write before c is reached.
    EXPECT_EQ(c_.value(), 3);
}

TEST_F(MapFixture, PiecesBeforeARefusalStayWritten)
{
    b_.setFlag(RegisterFlag::WriteLocked, true);
    RegisterMap map = Map(nullptr);
    const std::vector<uint8_t> bytes = Words({50, 60});
    EXPECT_EQ(map.write(0x10, bytes.data(), 8), 0x8004);
    EXPECT_EQ(a_.value(), 50);
    EXPECT_EQ(b_.value(), 2);

    // A value refusal in the second piece, and a gap after a written piece.
    b_.setFlag(RegisterFlag::WriteLocked, false);
    const std::vector<uint8_t> outOfRange = Words({70, 500});
    EXPECT_EQ(map.write(0x10, outOfRange.data(), 8), 0x8002);
    EXPECT_EQ(a_.value(), 70);
    EXPECT_EQ(b_.value(), 2);
    const std::vector<uint8_t> intoGap = Words({80, 90});
    EXPECT_EQ(map.write(0x14, intoGap.data(), 8), 0x8003);
    EXPECT_EQ(b_.value(), 80);
}

TEST_F(MapFixture, NestedMapRefusalsPassTheOuterPolicyUnchanged)
{
    RegisterMap inner = Map(&bootstrap_);
    IntRegister outerReg(4, nullptr, 0, 100, 1);
    RegisterMapEntry outerEntries[] = {{0, &inner}, {0x100, &outerReg}};
    RegisterMap outer(0x200, outerEntries, 2);

    EXPECT_EQ(WriteWord(outer, 0x10, 500), 0x8006); // bootstrap's InvalidValue, not 0x8002
    EXPECT_EQ(WriteWord(outer, 0x00, 1), 0x8003);   // gap inside the nested map
    uint16_t status = 0;
    EXPECT_EQ(Read(outer, 0x20, 4, status), Words({3}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(outer, 0x10C, 4, status), Words({4}));
    // Between the nested map and the next entry the outer policy answers.
    EXPECT_EQ(Read(outer, 0x40, 4, status), Words({0}));
    EXPECT_EQ(status, 0);
}

TEST(RegisterMapBounds, AddressesAtTheTopOfTheSpaceDoNotWrap)
{
    IntRegister top(9, nullptr, 0, 100, 1);
    top.setFlag(RegisterFlag::ValueOnly, true);
    RegisterMapEntry entries[] = {{0xFFFFFFFC, &top}};
    RegisterMap map(0xFFFFFFFF, entries, 1);
    uint16_t status = 0;
    EXPECT_EQ(Read(map, 0xFFFFFFFC, 4, status), Words({9}));
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> beyond = Read(map, 0xFFFFFFFE, 8, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(beyond, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    // The request's end wraps in 32 bits; the gap before the register refuses it.
    std::vector<uint8_t> bytes(0x20, 1);
    EXPECT_EQ(map.write(0xFFFFFFF0, bytes.data(), 0x20), 0x8003);
    EXPECT_EQ(top.value(), 9);
    const std::vector<uint8_t> past = Words({5, 5, 5, 5});
    EXPECT_EQ(map.write(0xFFFFFFFC, past.data(), 0x10), 0x8003);
    EXPECT_EQ(top.value(), 5);
}

TEST(RegisterMapBounds, EmptyMapAndMissingBuffers)
{
    RegisterMap empty(0x100, nullptr, 5);
    uint16_t status = 0;
    EXPECT_EQ(Read(empty, 0x10, 4, status), Words({0}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WriteWord(empty, 0x10, 1), 0x8003);
    EXPECT_EQ(empty.read(0, nullptr, 4), 0x8002);
    EXPECT_EQ(empty.write(0, nullptr, 4), 0x8002);
}

TEST(RegisterBounds, RequestsOutsideTheBlockAreRefusedWithoutTouchingMemory)
{
    IntRegister numeric(9, nullptr, 0, 100, 1);
    TextRegister text("abc", nullptr);
    text.setMaxLength(4);
    struct Row {
        IRegister *reg;
        uint32_t offset, length;
    };
    const Row rows[] = {{&numeric, 14, 4}, {&numeric, 16, 1}, {&numeric, 0xFFFFFFFF, 2},
                        {&text, 6, 4},     {&text, 8, 1},     {&text, 0xFFFFFFFE, 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.offset);
        std::vector<uint8_t> bytes(row.length, 0xAA);
        EXPECT_EQ(row.reg->read(row.offset, bytes.data(), row.length), 0x8003);
        EXPECT_EQ(bytes, std::vector<uint8_t>(row.length, 0xAA));
        EXPECT_EQ(row.reg->write(row.offset, bytes.data(), row.length), 0x8003);
    }
    EXPECT_EQ(numeric.value(), 9);
    EXPECT_EQ(text.value(), "abc");
}

// A register block built from one table, as a table-driven register set does.
TEST(RegisterTable, OneTableInstantiatesABlockFoundByBisection)
{
    struct Row {
        uint32_t address;
        int min, max, inc, initial;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({static_cast<uint32_t>(0x1000 + 0x20 * i), -i, 100 + i, 1, i});
    std::vector<std::unique_ptr<IntRegister>> registers;
    std::vector<RegisterMapEntry> entries;
    for (const Row &row : rows) {
        registers.push_back(std::make_unique<IntRegister>(row.initial, nullptr, row.min, row.max, row.inc));
        entries.push_back({row.address, registers.back().get()});
    }
    RegisterMap map(0x2000, entries.data(), static_cast<uint32_t>(entries.size()));
    for (const Row &row : rows) {
        uint16_t status = 0;
        EXPECT_EQ(Read(map, row.address, 16, status),
                  Words({static_cast<uint32_t>(row.min), static_cast<uint32_t>(row.max), 1,
                         static_cast<uint32_t>(row.initial)}));
        EXPECT_EQ(WriteWord(map, row.address + 12, static_cast<uint32_t>(row.max)), 0);
    }
    EXPECT_EQ(registers[17]->value(), 117);
}

TEST(EntryTables, FindEntryIndexAndMarkEntries)
{
    const uint32_t values[] = {7, 9, 11, 9};
    EXPECT_EQ(FindEntryIndex(values, 4, 9), 1u);
    EXPECT_EQ(FindEntryIndex(values, 4, 7), 0u);
    EXPECT_EQ(FindEntryIndex(values, 4, 5), 0u);
    EXPECT_EQ(FindEntryIndex(values, 0, 9), 0u);
    EXPECT_EQ(FindEntryIndex(values, -3, 9), 0u);

    const uint32_t positions[] = {0, 3, 5};
    const uint8_t flags[] = {1, 0, 1};
    uint8_t table[6];
    std::memset(table, 0xEE, sizeof table);
    MarkEntries(positions, 3, flags, table, 6);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 6), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1}));
}

} // namespace
