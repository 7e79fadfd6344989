/*
 * Tests ChunkedConnection over a MemoryBridge that records each call as a kind letter with an
 * address and a length. 'L' and 'U' bracket an operation, and 'R' and 'W' are single transfers.
 * The constructor takes the bridge, a read limit and a write limit, and 0 means no limit. The
 * tests check how a request is split at the limit, how chunk addresses wrap at 16 bits, and that a
 * failing chunk still releases the lock.
 */
#include "camera_mcu/chunked_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/camera_mcu/memory_bridge.h"

namespace mcm {
namespace {

using test::MemoryBridge;
using Call = MemoryBridge::Call;

class ChunkedConnectionTest : public ::testing::Test {
protected:
    // The bridge is shared, so the test can inspect the same object the connection writes through.
    std::shared_ptr<MemoryBridge> bridge_ = std::make_shared<MemoryBridge>();
};

TEST_F(ChunkedConnectionTest, WriteIsCutAtTheLimitUnderOneLock)
{
    // A write limit of 4 splits 10 bytes into 4, 4 and 2 at consecutive addresses, all inside one
    // lock and unlock pair.
    ChunkedConnection connection(bridge_, 0, 4);
    std::vector<uint8_t> data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    connection.write(0x0100, data.data(), data.size());

    std::vector<Call> expected{{'L'}, {'W', 0x0100, 4}, {'W', 0x0104, 4}, {'W', 0x0108, 2}, {'U'}};
    EXPECT_EQ(bridge_->calls(), expected);
    EXPECT_EQ(bridge_->get(0x0100, 10), data);
}

TEST_F(ChunkedConnectionTest, ReadIsCutAtTheReadLimit)
{
    bridge_->set(0x0200, {1, 2, 3, 4, 5});
    ChunkedConnection connection(bridge_, 2, 0);
    std::vector<uint8_t> data(5);
    connection.read(0x0200, data.data(), data.size());

    // transfers() lists only the read and write entries, so the lock calls are not compared here.
    std::vector<Call> expected{{'R', 0x0200, 2}, {'R', 0x0202, 2}, {'R', 0x0204, 1}};
    EXPECT_EQ(bridge_->transfers(), expected);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(ChunkedConnectionTest, NoLimitMeansOneTransfer)
{
    // Without limits, 300 bytes go in a single read.
    ChunkedConnection connection(bridge_);
    std::vector<uint8_t> data(300);
    connection.read(0x0000, data.data(), data.size());
    std::vector<Call> expected{{'R', 0x0000, 300}};
    EXPECT_EQ(bridge_->transfers(), expected);
}

TEST_F(ChunkedConnectionTest, ChunkAddressesWrapAt16Bits)
{
    ChunkedConnection connection(bridge_, 0, 2);
    uint8_t data[4] = {1, 2, 3, 4};
    // The second chunk starts at 0xFFFE + 2 = 0x10000, which is kept to 16 bits as 0x0000.
    connection.write(0xFFFE, data, 4);
    std::vector<Call> expected{{'W', 0xFFFE, 2}, {'W', 0x0000, 2}};
    EXPECT_EQ(bridge_->transfers(), expected);
}

TEST_F(ChunkedConnectionTest, FailingChunkKeepsEarlierChunksAndUnlocks)
{
    ChunkedConnection connection(bridge_, 0, 2);
    // The second transfer fails. The first chunk stays written, the lock is released and 'U' is
    // the last call.
    bridge_->failTransfer(1);
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_THROW(connection.write(0x0010, data, 4), std::runtime_error);
    EXPECT_FALSE(bridge_->isLocked());
    EXPECT_EQ(bridge_->get(0x0010, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(bridge_->calls().back().kind, 'U');
}

TEST_F(ChunkedConnectionTest, EmptyOrNegativeLengthOnlyLocksAndUnlocks)
{
    ChunkedConnection connection(bridge_, 4, 4);
    uint8_t data[1] = {};
    connection.read(0x10, data, 0);
    // A negative length is treated like zero: the lock is taken and released with no transfer
    // between.
    connection.write(0x10, data, -5);
    std::vector<Call> expected{{'L'}, {'U'}, {'L'}, {'U'}};
    EXPECT_EQ(bridge_->calls(), expected);
}

} // namespace
} // namespace mcm
