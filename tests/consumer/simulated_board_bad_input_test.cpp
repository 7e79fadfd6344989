// The simulated-board library given what a careless or hostile consumer
// passes: port accesses at any address and length, handles that are stale or
// made up, buffers too small for the payload, and a device closed while
// other threads wait on it or read its port.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/simulated_board_fixture.h"

namespace consumer_test {
namespace {

// The three limit words (minimum, maximum, increment) before Width's value.
constexpr uint64_t kWidthHeader = kWidthRegister - 12;
// Read back at kWidthHeader once every case has run; had any of the zero writes aimed at the
// header gone through, that first limit word would read 0 instead of 96.
constexpr uint32_t kWidthMinimum = 96;
// Reserved space of the feature map and a hole of the bootstrap block.
constexpr uint64_t kFeatureGap = 0x20000000;
// Reads and writes here are both expected to fail with GC_ERR_ERROR, unlike the reserved feature
// space, which reads successfully.
constexpr uint64_t kBootstrapHole = 0x84;
// The last 4-byte word below 2^32 (0xFFFFFFFC + 4 = 0x100000000). Accesses starting here, or
// crossing here from the word before, expect GC_ERR_INVALID_PARAMETER, while a 4-byte read of the
// word before succeeds.
constexpr uint64_t kFeatureMapEnd = 0xFFFFFFFC;
// The description's window: 0xC0000000 up to this end, of the whole 64-bit
// address.
constexpr uint64_t kDescriptionWindowEnd = 0xD0000000;

// Fill byte for guard regions and for memory that must stay untouched; any other value found where
// it was placed shows a write.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardSize = 64;

// Adds helpers on top of the fixture's open camera for reading the remote port's description.
class SimulatedBoardBadInputTest : public SimulatedBoardTest {
protected:
    // Takes the description's length from the URL info's file size; the tests read that many bytes
    // starting at kDescriptionAddress.
    uint64_t DescriptionSize() { return UrlNumber(URL_INFO_FILE_SIZE); }

    // Reads the whole description in a single port read. The vector is value-initialized, so a
    // failed read, recorded as a non-fatal expectation, still returns a vector of the full length.
    std::vector<uint8_t> ReadDescription()
    {
        std::vector<uint8_t> document(DescriptionSize());
        size_t size = document.size();
        EXPECT_EQ(gentl_.GCReadPort(hRemote_, kDescriptionAddress, document.data(), &size), GC_ERR_SUCCESS);
        return document;
    }
};

// A port access into a buffer with guard bytes on both sides.
struct GuardedBuffer {
    // Allocates the requested length plus kGuardSize bytes on each side, all set to kGuard; for a
    // length of 16 that is 144 bytes, with the caller's region at offsets [64, 80).
    explicit GuardedBuffer(size_t length) : bytes(length + 2 * kGuardSize, kGuard) {}
    // Points past the leading guard, at the start of the caller's region.
    uint8_t *data() { return bytes.data() + kGuardSize; }
    // Must be given the same length the constructor got; the trailing guard is taken to start
    // right after that many bytes.
    bool GuardsIntact(size_t length) const
    {
        // Generic lambda, so the same check serves both iterator ranges.
        const auto intact = [](auto begin, auto end) {
            return std::all_of(begin, end, [](uint8_t byte) { return byte == kGuard; });
        };
        return intact(bytes.begin(), bytes.begin() + kGuardSize) &&
               intact(bytes.begin() + kGuardSize + length, bytes.end());
    }
    std::vector<uint8_t> bytes;
};

TEST_F(SimulatedBoardBadInputTest, RemotePortAnswersEveryAddressAndLengthWithinItsBuffer)
{
    // The first case reads 64 bytes from the start, so a shorter description would turn that
    // success into a failure.
    const uint64_t documentSize = DescriptionSize();
    ASSERT_GT(documentSize, 64u);
    const uint64_t documentEnd = kDescriptionAddress + documentSize;
    constexpr size_t kHuge = std::numeric_limits<size_t>::max();
    constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
    // An address above 4 GiB with the window's bits and a length that ends
    // 16 bytes past 2^64.
    constexpr uint64_t kWrappingAddress = 0xC828E8CDC8BCE7C3;
    // Unsigned wrap: 0 − address gives 2^64 − address, and adding 16 makes address + length equal
    // 2^64 + 16. With a 64-bit size_t, that sum wraps to 16.
    constexpr size_t kPast2To64 = size_t{0} - kWrappingAddress + 16;
    // Each case carries separate expected statuses for a read and a write. Writes inside the
    // window after the description report success; the comparison after the loop requires that
    // they change nothing.
    const struct {
        const char *what;
        uint64_t address;
        size_t length;
        GC_ERROR read;
        GC_ERROR write;
    } cases[] = {
        {"the description's first bytes", kDescriptionAddress, 64, GC_ERR_SUCCESS, GC_ERR_SUCCESS},
        {"the description's last bytes", documentEnd - 16, 16, GC_ERR_SUCCESS, GC_ERR_SUCCESS},
        {"across the description's end", documentEnd - 8, 16, GC_ERR_INVALID_ADDRESS, GC_ERR_SUCCESS},
        {"inside the window after the description", documentEnd + 0x100, 4, GC_ERR_INVALID_ADDRESS, GC_ERR_SUCCESS},
        {"the window's last word", kDescriptionWindowEnd - 4, 4, GC_ERR_INVALID_ADDRESS, GC_ERR_SUCCESS},
        {"across the window's end", kDescriptionWindowEnd - 4, 8, GC_ERR_INVALID_ADDRESS, GC_ERR_INVALID_ADDRESS},
        {"the description with a length past the window", kDescriptionAddress,
         kDescriptionWindowEnd - kDescriptionAddress + 1, GC_ERR_INVALID_ADDRESS, GC_ERR_INVALID_ADDRESS},
        {"the description with an overflowing length", kDescriptionAddress, kHuge, GC_ERR_INVALID_ADDRESS,
         GC_ERR_INVALID_ADDRESS},
        {"the window's last byte with an overflowing length", kDescriptionWindowEnd - 1, kHuge, GC_ERR_INVALID_ADDRESS,
         GC_ERR_INVALID_ADDRESS},
        {"a register's value (zero is below its minimum)", kWidthRegister, 4, GC_ERR_SUCCESS, GC_ERR_ERROR},
        {"a register's limit header", kWidthHeader, 4, GC_ERR_SUCCESS, GC_ERR_ERROR},
        {"a register's header and value", kWidthHeader, 16, GC_ERR_SUCCESS, GC_ERR_ERROR},
        {"reserved feature space", kFeatureGap, 8, GC_ERR_SUCCESS, GC_ERR_ERROR},
        {"a hole of the bootstrap block", kBootstrapHole, 4, GC_ERR_ERROR, GC_ERR_ERROR},
        {"the end of the feature map", kFeatureMapEnd, 4, GC_ERR_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER},
        {"across the end of the feature map", kFeatureMapEnd - 4, 8, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"a register with an overflowing length", kWidthRegister, kHuge, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"the register space's last word, reserved", kFeatureMapEnd - 4, 4, GC_ERR_SUCCESS, GC_ERR_ERROR},
        {"beyond 32 bits", 0x100000000 + kWidthRegister, 4, GC_ERR_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER},
        // Addresses whose low 32 bits fall in the window lie outside it.
        {"above 4 GiB with the window's bits", 0x100000000 + kDescriptionAddress, 4, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"the top word with the window's bits", 0xFFFFFFFF00000000 + kDescriptionAddress, 4, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"above 4 GiB near the window's end", 0x200000000 + kDescriptionWindowEnd - 8, 4, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"the window's bits with a length that wraps past 2^64", kWrappingAddress, kPast2To64, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"the last address", kTop, 1, GC_ERR_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER},
        {"the last address with an overflowing length", kTop, kHuge, GC_ERR_INVALID_PARAMETER,
         GC_ERR_INVALID_PARAMETER},
        {"nothing", kWidthRegister, 0, GC_ERR_SUCCESS, GC_ERR_SUCCESS},
    };
    // Taken before any write so that it can be compared after the loop.
    const std::vector<uint8_t> description = ReadDescription();
    for (const auto &access : cases) {
        SCOPED_TRACE(access.what);
        // Only the lengths the buffer has are ever given with a real buffer;
        // an overflowing length comes with a small buffer the port must not
        // run past.
        const size_t bufferLength = std::min<size_t>(access.length, 64);
        GuardedBuffer readBuffer(bufferLength);
        // The size is an in/out argument, so it is reset before each call.
        size_t size = access.length;
        EXPECT_EQ(gentl_.GCReadPort(hRemote_, access.address, readBuffer.data(), &size), access.read);
        // Checked for every case, including the failing ones, since a refused read must not write
        // either.
        EXPECT_TRUE(readBuffer.GuardsIntact(bufferLength));

        // Writes of zeros: no case's register takes zero as a new value.
        GuardedBuffer writeBuffer(bufferLength);
        // The constructor filled the region with kGuard, so it is overwritten with zeros. Zero is
        // below Width's minimum of 96, which is why the register cases expect GC_ERR_ERROR on
        // write.
        std::fill_n(writeBuffer.data(), bufferLength, 0);
        size = access.length;
        EXPECT_EQ(gentl_.GCWritePort(hRemote_, access.address, writeBuffer.data(), &size), access.write);
    }
    // The window cases whose writes return success must still leave every byte of the description
    // as it was.
    EXPECT_EQ(ReadDescription(), description) << "a write into the description's window changed it";
    uint32_t width = 0;
    size_t size = sizeof width;
    // Reads the first limit word back. The three header cases all wrote zeros there.
    ASSERT_EQ(gentl_.GCReadPort(hRemote_, kWidthHeader, &width, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(width, kWidthMinimum) << "a write reached the limit header";
}

// Either a null buffer or a null size pointer is refused with GC_ERR_INVALID_PARAMETER, for reads
// and writes alike and at the description's address as well as a register's.
TEST_F(SimulatedBoardBadInputTest, PortAccessesWithoutBufferOrSizeAreRefused)
{
    uint32_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(gentl_.GCReadPort(hRemote_, kWidthRegister, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCReadPort(hRemote_, kWidthRegister, &value, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCWritePort(hRemote_, kWidthRegister, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCWritePort(hRemote_, kWidthRegister, &value, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCReadPort(hRemote_, kDescriptionAddress, nullptr, &size), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimulatedBoardBadInputTest, StaleAndMadeUpHandlesAreRefused)
{
    DS_HANDLE hStream = OpenStream(hDevice_);
    BUFFER_HANDLE hBuffer = nullptr;
    // Allocated and then revoked at once, leaving a handle the stream gave out but no longer holds
    // as announced.
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream, kStreamPayloadSize, nullptr, &hBuffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSRevokeBuffer(hStream, hBuffer, nullptr, nullptr), GC_ERR_SUCCESS);
    // The stream keeps the revoked buffer's slot and refuses it as no
    // longer announced.
    EXPECT_EQ(gentl_.DSQueueBuffer(hStream, hBuffer), GC_ERR_RESOURCE_IN_USE);
    // A second revoke of the same handle is answered with GC_ERR_BUSY, not with success or
    // GC_ERR_INVALID_HANDLE.
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream, hBuffer, nullptr, nullptr), GC_ERR_BUSY);

    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl_.GCRegisterEvent(hStream, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.GCUnregisterEvent(hStream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    uint8_t record[64];
    size_t size = sizeof record;
    // Once the event is unregistered, its handle is refused even though the stream is still open.
    EXPECT_EQ(gentl_.EventGetData(hEvent, record, &size, kNoWait), GC_ERR_INVALID_HANDLE);

    // Copies are kept because reopening the device below overwrites hDevice_ and hRemote_.
    const PORT_HANDLE hOldRemote = hRemote_;
    const DEV_HANDLE hOldDevice = hDevice_;
    // Closing the device also makes its port and the stream opened on it unusable, and a second
    // close of the same device handle is refused.
    ASSERT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(ReadUInt32(hOldRemote, kWidthRegister, value), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DSClose(hStream), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.DevClose(hOldDevice), GC_ERR_INVALID_HANDLE);

    // The same camera opened again: the old handles reach nothing of it.
    ASSERT_EQ(gentl_.IFOpenDevice(hIface_, kSimulatedDeviceID, DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
    // If the reopened device happens to get the same handle value, a call with the old value
    // reaches the new device, so this check runs only when the values differ.
    if (hRemote_ != hOldRemote) {
        EXPECT_EQ(ReadUInt32(hOldRemote, kWidthRegister, value), GC_ERR_INVALID_HANDLE);
    }
    if (hDevice_ != hOldDevice) {
        EXPECT_EQ(gentl_.DevOpenDataStream(hOldDevice, "Stream0", &hStream), GC_ERR_INVALID_HANDLE);
    }

    // Values no call ever handed out, including the address of the caller's
    // own memory.
    uint64_t local = 0;
    // Covers a small value, an arbitrary one, all bits set, and a real pointer into the test's own
    // stack.
    const std::vector<void *> madeUp = {reinterpret_cast<void *>(0x1), reinterpret_cast<void *>(0x12345678),
                                        reinterpret_cast<void *>(~uintptr_t{0}), &local};
    for (void *handle : madeUp) {
        SCOPED_TRACE(handle);
        // Each value is tried in turn as a port, a buffer, a stream and an event handle.
        EXPECT_EQ(ReadUInt32(handle, kWidthRegister, value), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(gentl_.DSQueueBuffer(hStream, handle), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(gentl_.DSStartAcquisition(handle, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(gentl_.EventGetData(handle, record, &size, kNoWait), GC_ERR_INVALID_HANDLE);
    }
    // Taken as a handle, the local's address must not have been written through.
    EXPECT_EQ(local, 0u);
}

// The stream of the camera set to a small image.
class SimulatedStreamBadInputTest : public SimulatedBoardBadInputTest {
protected:
    // Width and height are set before the stream is opened, so the tests expect images of
    // kStreamPayloadSize, 640 × 480 × 2 = 614,400 bytes.
    void SetUp() override
    {
        SimulatedBoardBadInputTest::SetUp();
        ASSERT_EQ(WriteUInt32(hRemote_, kWidthRegister, kStreamWidth), GC_ERR_SUCCESS);
        ASSERT_EQ(WriteUInt32(hRemote_, kHeightRegister, kStreamHeight), GC_ERR_SUCCESS);
        hStream_ = OpenStream(hDevice_);
        // Registered here so that every test can call Receive without registering first.
        ASSERT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS);
    }

    // The size announced may be smaller than the vector, as in the small-buffer test. The vector
    // must stay alive and unresized while the buffer remains announced.
    BUFFER_HANDLE Announce(std::vector<uint8_t> &memory, size_t size)
    {
        BUFFER_HANDLE buffer = nullptr;
        EXPECT_EQ(gentl_.DSAnnounceBuffer(hStream_, memory.data(), size, nullptr, &buffer), GC_ERR_SUCCESS);
        return buffer;
    }

    // The handle is taken from the record whatever the status; the record starts zeroed, so it is
    // null unless the call filled it in.
    GC_ERROR Receive(BUFFER_HANDLE &buffer, uint64_t timeout = kLongWait)
    {
        EVENT_NEW_BUFFER_DATA record{};
        size_t size = sizeof record;
        const GC_ERROR status = gentl_.EventGetData(hEvent_, &record, &size, timeout);
        buffer = record.BufferHandle;
        return status;
    }

    uint64_t BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
    {
        return BufferInfoNumber(hStream_, buffer, command);
    }

    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
};

TEST_F(SimulatedStreamBadInputTest, BufferTooSmallForThePayloadIsNeverFilledPastItsEnd)
{
    // 614,400 / 2 = 307,200 bytes are announced for the small buffer.
    constexpr size_t kSmallSize = kStreamPayloadSize / 2;
    // The memory is a full payload long, so an image written past the announced 307,200 bytes
    // stays inside the vector and shows up as changed guard bytes.
    std::vector<uint8_t> smallMemory(kStreamPayloadSize, kGuard);
    std::vector<uint8_t> fullMemory(kStreamPayloadSize, kGuard);
    const BUFFER_HANDLE small = Announce(smallMemory, kSmallSize);
    const BUFFER_HANDLE full = Announce(fullMemory, fullMemory.size());

    // Refused with GC_ERR_BUFFER_TOO_SMALL, yet, as the receives below show, the buffer still goes
    // to the output queue rather than back to the caller.
    EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, small), GC_ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, full), GC_ERR_SUCCESS);
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);

    // The small buffer waits in the output queue, marked, before any image.
    BUFFER_HANDLE delivered = nullptr;
    ASSERT_EQ(Receive(delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, small);
    // Delivered as incomplete, with nothing filled and no data size.
    EXPECT_EQ(BufferInfo(small, BUFFER_INFO_IS_INCOMPLETE), 1u);
    EXPECT_EQ(BufferInfo(small, BUFFER_INFO_SIZE_FILLED), 0u);
    EXPECT_EQ(BufferInfo(small, BUFFER_INFO_DATA_SIZE), 0u);
    ASSERT_EQ(Receive(delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, full);
    // The full buffer holds one whole image of 614,400 bytes.
    EXPECT_EQ(BufferInfo(full, BUFFER_INFO_SIZE_FILLED), kStreamPayloadSize);
    EXPECT_EQ(BufferInfo(full, BUFFER_INFO_DATA_SIZE), kStreamPayloadSize);

    // Queued again while the stream runs, it is refused the same way.
    EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, small), GC_ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, full), GC_ERR_SUCCESS);
    // Two more deliveries are accepted in any order. The full buffer is requeued each time, while
    // the small one, if it comes back, is refused again.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(Receive(delivered), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, delivered),
                  delivered == small ? GC_ERR_BUFFER_TOO_SMALL : GC_ERR_SUCCESS);
    }
    // Stopped before the memory is inspected, so that no later delivery can write while it is
    // being checked.
    ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
    // Covers all 614,400 bytes, including the half past the announced size.
    EXPECT_TRUE(std::all_of(smallMemory.begin(), smallMemory.end(), [](uint8_t byte) { return byte == kGuard; }))
        << "the buffer too small for the payload was written";
}

TEST_F(SimulatedStreamBadInputTest, DeviceClosedWhileAnotherThreadWaitsForABuffer)
{
    std::vector<uint8_t> memory(kStreamPayloadSize);
    // Announced but never queued.
    Announce(memory, memory.size());
    // Nothing queued: no buffer can come, so only the close ends the wait.
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    std::atomic<bool> waiting{false};
    // A plain variable is enough here, because join orders the thread's write before the read
    // below.
    GC_ERROR waitStatus = GC_ERR_SUCCESS;
    std::thread waiter([&] {
        BUFFER_HANDLE buffer = nullptr;
        // The flag is set just before EventGetData is entered, so the 50 ms sleep gives the thread
        // time to block. Otherwise DevClose could run first, and the call would meet a closed
        // handle instead of being aborted.
        waiting = true;
        waitStatus = Receive(buffer, GENTL_INFINITE);
    });
    while (!waiting)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    waiter.join();
    // The blocked infinite wait must be ended by the close with GC_ERR_ABORT.
    EXPECT_EQ(waitStatus, GC_ERR_ABORT);
}

TEST_F(SimulatedStreamBadInputTest, DeviceClosedWhileOtherThreadsReadItsPortAndStream)
{
    std::vector<uint8_t> memory(kStreamPayloadSize);
    const BUFFER_HANDLE buffer = Announce(memory, memory.size());
    ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);

    // Each reader goes on until the handles stop working; whatever it sees
    // before is an answer of an open module.
    std::atomic<bool> started{false};
    // Counts every status outside the set an open or closing module may give.
    std::atomic<int> unexpected{0};
    // Returns true only for GC_ERR_INVALID_HANDLE, the signal that the device is gone.
    // GC_ERR_NOT_INITIALIZED, GC_ERR_TIMEOUT and GC_ERR_ABORT are tolerated, and the loop goes on.
    const auto expectOpenOrGone = [&](GC_ERROR status) {
        if (status != GC_ERR_SUCCESS && status != GC_ERR_INVALID_HANDLE && status != GC_ERR_NOT_INITIALIZED &&
            status != GC_ERR_TIMEOUT && status != GC_ERR_ABORT)
            ++unexpected;
        return status == GC_ERR_INVALID_HANDLE;
    };
    std::thread portReader([&] {
        for (;;) {
            // Set on every pass; the first pass releases the main thread.
            started = true;
            uint32_t value = 0;
            if (expectOpenOrGone(ReadUInt32(hRemote_, kWidthRegister, value)))
                return;
        }
    });
    std::thread streamUser([&] {
        for (;;) {
            BUFFER_HANDLE delivered = nullptr;
            // A 10 ms timeout makes the loop poll, so it reaches a refused handle soon after the
            // close.
            const GC_ERROR status = Receive(delivered, 10);
            if (expectOpenOrGone(status))
                return;
            if (status == GC_ERR_SUCCESS) {
                // Each delivered buffer is requeued so that images keep coming until the close.
                if (expectOpenOrGone(gentl_.DSQueueBuffer(hStream_, delivered)))
                    return;
            }
        }
    });
    while (!started)
        std::this_thread::yield();
    // Gives both threads 100 ms of calls against the open device before closing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    portReader.join();
    streamUser.join();
    EXPECT_EQ(unexpected, 0);
}

} // namespace
} // namespace consumer_test
