#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Bytes = std::vector<uint8_t>;

// Random writes over the whole register space: any address, width and
// alignment around every register, and anywhere at all. Every access ends
// with success or a GenCP refusal, and a refused write within one block or
// gap changes nothing a read can see.
class RegisterSetFuzz : public RegisterSetTest {
protected:
    RegisterSetFuzz() { Open(); }

    struct Request {
        uint32_t address;
        uint32_t length;
    };

    Request RandomRequest()
    {
        std::uniform_int_distribution<int> choice(0, 9);
        std::uniform_int_distribution<uint32_t> anyLength(1, 512);
        std::uniform_int_distribution<uint32_t> shortLength(1, 8);
        const uint32_t length = choice(random_) < 3 ? anyLength(random_) : shortLength(random_);
        if (choice(random_) == 0)
            return {std::uniform_int_distribution<uint32_t>()(random_), length};
        const RegisterSpec &spec =
            RegisterTable()[std::uniform_int_distribution<std::size_t>(0, kFeatureCount - 1)(random_)];
        const uint32_t blockLength = set_->Register(spec.feature).length();
        const int64_t offset = std::uniform_int_distribution<int64_t>(-8, int64_t{blockLength} + 8)(random_);
        return {static_cast<uint32_t>(int64_t{spec.address} + offset), length};
    }

    Bytes RandomBytes(uint32_t length)
    {
        Bytes bytes(length);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> small(0, 3);
        // Mostly small words, so that values pass the checks now and then.
        const bool smallWords = small(random_) != 0;
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(smallWords && i % 4 != 0 ? 0 : byte(random_));
        return bytes;
    }

    // Every register's block as a read shows it.
    std::vector<Bytes> Snapshot()
    {
        std::vector<Bytes> blocks;
        for (std::size_t i = 0; i < kFeatureCount; ++i) {
            const RegisterSpec &spec = RegisterTable()[i];
            Bytes block(set_->Register(spec.feature).length());
            Map().read(spec.address, block.data(), static_cast<uint32_t>(block.size()));
            blocks.push_back(std::move(block));
        }
        return blocks;
    }

    // Whether the request lies within one register block or one gap.
    bool WithinOnePiece(const Request &request)
    {
        const uint64_t end = uint64_t{request.address} + request.length;
        for (std::size_t i = 0; i < kFeatureCount; ++i) {
            const RegisterSpec &spec = RegisterTable()[i];
            const uint64_t blockEnd = uint64_t{spec.address} + set_->Register(spec.feature).length();
            const bool overlaps = request.address < blockEnd && spec.address < end;
            const bool contains = request.address >= spec.address && end <= blockEnd;
            if (overlaps)
                return contains;
        }
        return true;
    }

    std::mt19937 random_{20261213};
};

TEST_F(RegisterSetFuzz, RandomWritesEndWithAStatusAndRefusalsChangeNothing)
{
    const uint16_t allowed[] = {0, GenCPStatus::InvalidParameter, GenCPStatus::InvalidAddress,
                                GenCPStatus::WriteProtect, GenCPStatus::AccessDenied};
    int refusedAndChecked = 0;
    for (int i = 0; i < 3000; ++i) {
        const Request request = RandomRequest();
        const Bytes bytes = RandomBytes(request.length);
        const bool checkable = WithinOnePiece(request);
        const std::vector<Bytes> before = checkable ? Snapshot() : std::vector<Bytes>{};
        const uint16_t status = Map().write(request.address, bytes.data(), request.length);
        ASSERT_NE(std::find(std::begin(allowed), std::end(allowed), status), std::end(allowed))
            << std::hex << "status " << status << " at " << request.address << " length " << request.length;
        if (status != 0 && checkable) {
            ASSERT_EQ(Snapshot(), before)
                << std::hex << "refused write at " << request.address << " length " << request.length;
            ++refusedAndChecked;
        }
        Bytes readBack(request.length);
        Map().read(request.address, readBack.data(), request.length);
    }
    EXPECT_GT(refusedAndChecked, 100);
}

} // namespace
