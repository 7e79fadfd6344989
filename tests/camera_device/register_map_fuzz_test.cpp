#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "camera_device/registers/bool_register.h"
#include "camera_device/registers/enum_register.h"
#include "camera_device/registers/numeric_register.h"
#include "camera_device/registers/string_register.h"
#include "camera_device/registers/uint64_register.h"
#include "tests/camera_device/register_test_support.h"

namespace {

const uint32_t kEntryValues[] = {10, 20, 30};
constexpr uint8_t kGuard = 0x5A;
constexpr size_t kGuardSize = 32;

// A small feature map with every register class, a nested bootstrap map and
// gaps, driven by random reads and writes from a fixed seed.
class RegisterMapFuzz : public ::testing::TestWithParam<bool> {
protected:
    struct Leaf {
        uint32_t start;
        RegisterBase *reg;
        std::function<std::string()> state;
        const CameraCall *camera; // null for read-only registers
        uint32_t end() const { return start + reg->length(); }
    };

    RegisterMapFuzz()
    {
        text_.setMaxLength(10);
        innerText_.setMaxLength(7);
        leaves_ = {
            {0x00, &numeric_, [this] { return std::to_string(numeric_.value()); }, &cameras_[0]},
            {0x20, &enumeration_, [this] { return std::to_string(enumeration_.value()); }, &cameras_[1]},
            {0xB0, &boolean_, [this] { return std::to_string(boolean_.value()); }, &cameras_[2]},
            {0xC0, &text_, [this] { return text_.value(); }, &cameras_[3]},
            {0xD0, &unsignedValue_, [this] { return std::to_string(unsignedValue_.value()); }, &cameras_[4]},
            {0xD8, &readOnly_, [this] { return std::to_string(readOnly_.value()); }, nullptr},
            {0x108, &innerBool_, [this] { return std::to_string(innerBool_.value()); }, &cameras_[5]},
            {0x120, &wide_, [this] { return std::to_string(wide_.value()); }, nullptr},
            {0x130, &innerText_, [this] { return innerText_.value(); }, &cameras_[6]},
        };
    }

    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> states;
        for (const Leaf &leaf : leaves_)
            states.push_back(leaf.state());
        return states;
    }

    std::vector<size_t> Overlapped(uint32_t address, uint32_t length) const
    {
        const uint64_t end = uint64_t{address} + length;
        std::vector<size_t> indices;
        for (size_t i = 0; i < leaves_.size(); ++i)
            if (leaves_[i].start < end && leaves_[i].end() > address)
                indices.push_back(i);
        return indices;
    }

    bool WithinOneBlock(size_t leaf, uint32_t address, uint32_t length) const
    {
        return address >= leaves_[leaf].start && uint64_t{address} + length <= leaves_[leaf].end();
    }

    // Half the requests stay inside one register, so that many pass.
    void RandomRequest(uint32_t &address, uint32_t &length)
    {
        if (Uniform(0, 1) == 0) {
            const Leaf &leaf = leaves_[Uniform(0, static_cast<int>(leaves_.size()) - 1)];
            const int offset = Uniform(0, static_cast<int>(leaf.reg->length()) - 1);
            address = leaf.start + static_cast<uint32_t>(offset);
            length = static_cast<uint32_t>(Uniform(1, static_cast<int>(leaf.reg->length()) - offset));
            return;
        }
        address = RandomAddress();
        length = static_cast<uint32_t>(Uniform(1, 512));
    }

    uint32_t RandomAddress()
    {
        const int kind = Uniform(0, 9);
        if (kind < 8)
            return static_cast<uint32_t>(Uniform(0, 0x240));
        if (kind == 8)
            return 0xFFFFFFFFu - static_cast<uint32_t>(Uniform(0, 0x200));
        return static_cast<uint32_t>(random_());
    }

    // Mostly small bytes, so that many writes pass the value checks.
    std::vector<uint8_t> RandomBytes(uint32_t length)
    {
        static const uint8_t kSmall[] = {1, 2, 10, 20, 30, 'A'};
        std::vector<uint8_t> bytes(length);
        for (uint8_t &byte : bytes) {
            const int kind = Uniform(0, 9);
            byte = kind < 6 ? 0 : kind < 8 ? kSmall[Uniform(0, 5)] : static_cast<uint8_t>(random_());
        }
        return bytes;
    }

    void ShuffleFlagsOfOneRegister()
    {
        static const uint8_t kFlags[] = {0x03, 0x03, 0x03, 0x03, 0x00, 0x01, 0x07, 0x0B, 0x23, 0x20, 0x13};
        leaves_[Uniform(0, static_cast<int>(leaves_.size()) - 1)].reg->setFlags(kFlags[Uniform(0, 10)]);
    }

    void CheckRead(RegisterMap &map, uint32_t address, uint32_t length)
    {
        const std::vector<std::string> before = Snapshot();
        std::vector<uint8_t> buffer(length + 2 * kGuardSize, kGuard);
        const uint16_t status = map.read(address, buffer.data() + kGuardSize, length);
        for (size_t i = 0; i < kGuardSize; ++i) {
            ASSERT_EQ(buffer[i], kGuard);
            ASSERT_EQ(buffer[kGuardSize + length + i], kGuard);
        }
        ASSERT_EQ(Snapshot(), before) << "a read changed a register";
        if (status != 0)
            return;
        // Bytes outside every register read as zeros.
        for (uint32_t i = 0; i < length; ++i) {
            if (Overlapped(address + i, 1).empty()) {
                ASSERT_EQ(buffer[kGuardSize + i], 0) << "at " << address + i;
            }
        }
    }

    std::vector<int> CameraCalls() const
    {
        std::vector<int> calls;
        for (const Leaf &leaf : leaves_)
            calls.push_back(leaf.camera != nullptr ? leaf.camera->calls : 0);
        return calls;
    }

    void CheckWrite(RegisterMap &map, uint32_t address, uint32_t length)
    {
        const std::vector<std::string> before = Snapshot();
        const std::vector<int> callsBefore = CameraCalls();
        const std::vector<size_t> overlapped = Overlapped(address, length);
        const std::vector<uint8_t> bytes = RandomBytes(length);
        const uint16_t status = map.write(address, bytes.data(), length);
        const std::vector<std::string> after = Snapshot();
        const std::vector<int> callsAfter = CameraCalls();
        ASSERT_LE(text_.value().size(), text_.maxLength());
        ASSERT_LE(innerText_.value().size(), innerText_.maxLength());
        ASSERT_LT(enumeration_.value(), 3u);
        ASSERT_EQ(after[5], before[5]) << "the read-only register changed";
        for (size_t i = 0; i < leaves_.size(); ++i) {
            if (std::find(overlapped.begin(), overlapped.end(), i) == overlapped.end()) {
                ASSERT_EQ(after[i], before[i]) << "a register outside the request changed";
            }
        }
        if (status == 0) {
            ++acceptedWrites_;
            return;
        }
        ++refusedWrites_;
        // Pieces are written in address order up to the refusal: the camera
        // was asked for a prefix of the registers, and only those may change.
        bool refusalPassed = false;
        for (size_t i : overlapped) {
            const bool asked = callsAfter[i] != callsBefore[i];
            ASSERT_FALSE(asked && refusalPassed) << "a register after the refusal was written";
            ASSERT_TRUE(asked || after[i] == before[i]) << "a register changed without a camera call";
            refusalPassed = refusalPassed || !asked;
        }
        if (overlapped.empty() || WithinOneBlock(overlapped.front(), address, length)) {
            ASSERT_EQ(after, before) << "a refused write to one register changed it";
        }
    }

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::mt19937 random_{20261212};
    CameraCall cameras_[7];
    AppliedRegister<NumericRWRegister<int>> numeric_{0, cameras_[0].Apply<int>(), 0, 1000, 2};
    AppliedRegister<EnumRWRegister<unsigned int>> enumeration_{0, cameras_[1].Apply<unsigned int>(), kEntryValues, 3,
                                                               0b011u};
    AppliedRegister<BoolRWRegister> boolean_{false, cameras_[2].Apply<bool>(), BoolAllowed::Both};
    AppliedRegister<StringRWRegister> text_{"start", cameras_[3].Apply<std::string>()};
    AppliedRegister<NumericRWRegisterValueOnly<unsigned int>> unsignedValue_{7, cameras_[4].Apply<unsigned int>()};
    StoredRegister<NumericRORegister<int>> readOnly_{-5};
    AppliedRegister<BoolRWRegisterValueOnly> innerBool_{true, cameras_[5].Apply<bool>(), BoolAllowed::True};
    StoredRegister<Uint64RORegister> wide_{0x1122334455667788ull};
    AppliedRegister<StringRWRegisterValueOnly> innerText_{"in", cameras_[6].Apply<std::string>()};
    std::vector<Leaf> leaves_;
    int acceptedWrites_ = 0;
    int refusedWrites_ = 0;
};

TEST_P(RegisterMapFuzz, RandomAccessesNeverCrashOrChangeStateWhenRefused)
{
    BootstrapRegisterConfig bootstrap;
    DefaultRegisterConfig feature;
    RegisterMapEntry innerEntries[] = {{0x08, &innerBool_}, {0x20, &wide_}, {0x30, &innerText_}};
    RegisterMap inner(0x40, innerEntries, 3, &bootstrap);
    RegisterMapEntry entries[] = {{0x00, &numeric_},       {0x20, &enumeration_}, {0xB0, &boolean_}, {0xC0, &text_},
                                  {0xD0, &unsignedValue_}, {0xD8, &readOnly_},    {0x100, &inner}};
    IRegisterMapConfig *outerPolicy = GetParam() ? static_cast<IRegisterMapConfig *>(&bootstrap) : &feature;
    RegisterMap map(0x200, entries, 7, outerPolicy);

    for (int iteration = 0; iteration < 20000 && !HasFatalFailure(); ++iteration) {
        if (Uniform(0, 49) == 0)
            ShuffleFlagsOfOneRegister();
        const uint16_t answer = Uniform(0, 9) == 0 ? 0x8006 : 0;
        for (CameraCall &camera : cameras_)
            camera.answer = answer;
        uint32_t address = 0;
        uint32_t length = 0;
        RandomRequest(address, length);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration << " address " << address << " length " << length);
        if (Uniform(0, 1) == 0)
            CheckRead(map, address, length);
        else
            CheckWrite(map, address, length);
    }
    // The run reached both outcomes.
    EXPECT_GT(refusedWrites_, 0);
    EXPECT_GT(acceptedWrites_, 0);
    EXPECT_GT(cameras_[3].calls, 0);
}

INSTANTIATE_TEST_SUITE_P(OuterPolicy, RegisterMapFuzz, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &caseInfo) {
                             return caseInfo.param ? "Bootstrap" : "Feature";
                         });

} // namespace
