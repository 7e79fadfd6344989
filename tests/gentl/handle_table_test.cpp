/*
 * Tests HandleTable, the process-wide singleton that maps int64 handles to modules, ports and
 * events. Each handle is a shared counter shifted left four bits, plus a kind tag in the low four
 * bits. The tests show tag 0 for modules, 1 for ports, 3 for events and 6 for buffer handles,
 * which encode a buffer index instead of a table entry. Lookups give null for a handle of another
 * kind, and Remove and Clear drop the table's ownership. Module destructors run outside the table
 * lock, so they may call back in. Because the table is shared, the fixture clears it after each
 * test.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gentl/framework/i_module.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"

namespace {

// A module that does nothing but run `onDestroy` when it is destroyed.
class FakeModule : public IModule {
public:
    // onDestroy lets a test see when, and on which thread, the table releases its last reference.
    explicit FakeModule(std::function<void()> onDestroy = {}) : onDestroy_(std::move(onDestroy)) {}
    ~FakeModule() override
    {
        if (onDestroy_)
            onDestroy_();
    }

    int32_t GetNumPortURLs(uint32_t *) override { return 0; }
    int32_t GetPortInfo(int32_t, int32_t *, void *, size_t *) override { return 0; }
    int32_t GetPortURL(char *, size_t *) override { return 0; }
    int32_t GetPortURLInfo(uint32_t, int32_t, int32_t *, void *, size_t *) override { return 0; }
    int32_t WritePort(uint64_t, const void *, size_t *) override { return 0; }
    int32_t ReadPort(uint64_t, void *, size_t *) override { return 0; }
    int32_t RegisterEvent(int32_t, void **) override { return 0; }
    int32_t UnregisterEvent(int32_t) override { return 0; }
    void *GetParent() override { return nullptr; }
    void *GetHandle() override { return nullptr; }
    void SetHandle(void *) override {}
    int32_t Open() override { return 0; }
    int32_t Close() override { return 0; }

private:
    std::function<void()> onDestroy_;
};

class FakeEvent : public IEvent {
public:
    int32_t GetData(void *, size_t *, uint64_t) override { return 0; }
    int32_t GetInfo(int32_t, int32_t *, void *, size_t *) override { return 0; }
    int32_t GetDataInfo(const void *, size_t, int32_t, int32_t *, void *, size_t *) override { return 0; }
    int32_t Flush() override { return 0; }
    int32_t Kill() override { return 0; }
};

class HandleTableTest : public testing::Test {
protected:
    // The singleton outlives each test, so leftovers are cleared here.
    void TearDown() override { table.Clear(); }
    HandleTable &table = HandleTable::Instance();
};

TEST_F(HandleTableTest, HandlesCarryTheirKindAndContinueOneCounter)
{
    const int64_t module = table.AddModule(std::make_shared<FakeModule>());
    const int64_t event = table.AddEvent(std::make_shared<FakeEvent>());
    const int64_t port = table.AddPort(std::make_shared<FakeModule>());
    // The module has tag 0. The event took the next counter value with tag 3, module + 0x10 + 3,
    // and the port the one after with tag 1.
    EXPECT_EQ(module & 0xF, 0);
    EXPECT_GT(module, 0);
    EXPECT_EQ(event, module + 0x10 + 3);
    EXPECT_EQ(port, module + 0x20 + 1);
    EXPECT_EQ(table.Count(), 3u);

    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.GetModule(module), nullptr);
    EXPECT_EQ(table.GetEvent(event), nullptr);
    EXPECT_EQ(table.GetPort(port), nullptr);
    // Clear does not reset the counter, so a new handle is still larger than the last one before
    // it.
    EXPECT_GT(table.AddModule(std::make_shared<FakeModule>()), port);
}

TEST_F(HandleTableTest, LookupsAcceptOnlyTheirKinds)
{
    const auto module = std::make_shared<FakeModule>();
    const auto remotePort = std::make_shared<FakeModule>();
    const auto event = std::make_shared<FakeEvent>();
    const int64_t moduleHandle = table.AddModule(module);
    const int64_t portHandle = table.AddPort(remotePort);
    const int64_t eventHandle = table.AddEvent(event);

    EXPECT_EQ(table.GetModule(moduleHandle), module);
    // A module handle also serves as a port and an event source, each the same object seen through
    // that interface.
    EXPECT_EQ(table.GetPort(moduleHandle).get(), static_cast<IPort *>(module.get()));
    const std::shared_ptr<IEventSource> source = table.GetEventSource(moduleHandle);
    EXPECT_EQ(source.get(), static_cast<IEventSource *>(module.get()));
    EXPECT_FALSE(source.owner_before(module) || module.owner_before(source)) << "shares the module's ownership";

    EXPECT_EQ(table.GetPort(portHandle).get(), static_cast<IPort *>(remotePort.get()));
    EXPECT_EQ(table.GetEvent(eventHandle), event);

    EXPECT_EQ(table.GetModule(portHandle), nullptr);
    EXPECT_EQ(table.GetModule(eventHandle), nullptr);
    // A port handle is answered only as a port, and an unknown counter gives null.
    EXPECT_EQ(table.GetEventSource(portHandle), nullptr);
    EXPECT_EQ(table.GetEvent(moduleHandle), nullptr);
    EXPECT_EQ(table.GetModule(moduleHandle + 0x1000), nullptr);
}

TEST_F(HandleTableTest, RemoveForgetsOnlyStoredKinds)
{
    std::weak_ptr<FakeModule> watched;
    int64_t handle = 0;
    {
        auto module = std::make_shared<FakeModule>();
        watched = module;
        handle = table.AddModule(module);
    }
    EXPECT_FALSE(watched.expired()) << "the table keeps the module alive";

    const int64_t base = handle & ~int64_t{0xF};
    // These tags on the module's counter name no stored entry, so Remove refuses them without
    // touching the module.
    for (int64_t tag : {4, 5, 6, 7, 8, 15})
        EXPECT_FALSE(table.Remove(base + tag)) << tag;
    EXPECT_EQ(table.Count(), 1u);

    EXPECT_TRUE(table.Remove(handle));
    EXPECT_TRUE(watched.expired());
    // A second Remove of the same handle finds nothing.
    EXPECT_FALSE(table.Remove(handle));
}

TEST(BufferHandles, EncodeTheBufferIndex)
{
    // Buffer index i becomes i << 4 with tag 6, so index 2 gives 0x26. A handle with another tag
    // gives index -1.
    EXPECT_EQ(MakeBufferHandle(0), 6);
    EXPECT_EQ(MakeBufferHandle(2), 0x26);
    EXPECT_TRUE(IsBufferHandle(0x26));
    EXPECT_FALSE(IsBufferHandle(0x20));
    EXPECT_EQ(BufferIndexFromHandle(0x26), 2);
    EXPECT_EQ(BufferIndexFromHandle(0x20), -1);
}

TEST(ComposeHandle, RefusesCountersThatNoLongerFit)
{
    // A counter of at most 59 bits, shifted left four, stays below 2^63, so the handle stays
    // positive. The largest counter gives 2^63 - 16 + 3.
    const uint64_t largest = (uint64_t{1} << 59) - 1;
    EXPECT_EQ(ComposeHandle(largest, 3), static_cast<int64_t>((largest << 4) + 3));
    // Each larger counter would reach the sign bit or beyond, and must throw.
    for (uint64_t counter : {largest + 1, uint64_t{0xF800000000000000}, ~uint64_t{0}}) {
        try {
            ComposeHandle(counter, 0);
            ADD_FAILURE() << "no exception for " << counter;
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Internal error. Out of handles.");
        }
    }
    // 2^60 shifted by four would reach 2^64, so the buffer helper refuses it too.
    EXPECT_THROW(MakeBufferHandle(int64_t{1} << 60), std::runtime_error);
}

// True when another thread can use the table within a generous bound; false
// if it stays blocked (the table lock held by the caller).
bool TableUsableFromAnotherThread()
{
    // The probe needs a separate thread, because the destroying thread may call into the table
    // itself; only another thread would wait on a lock still held.
    auto lookup = std::async(std::launch::async, [] { return HandleTable::Instance().Count(); });
    return lookup.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST_F(HandleTableTest, ModuleDestructorsRunOutsideTheTableLock)
{
    std::atomic<int> usable{0};
    int64_t sibling = table.AddModule(std::make_shared<FakeModule>());
    // Runs inside a module's destructor. It probes the table from another thread, then calls
    // Remove on the destroying thread, so both must find the table lock free.
    auto destructorUsesTable = [&] {
        if (TableUsableFromAnotherThread())
            ++usable;
        table.Remove(sibling); // and the destroying thread itself may call in
    };
    const int64_t removed = table.AddModule(std::make_shared<FakeModule>(destructorUsesTable));
    EXPECT_TRUE(table.Remove(removed));
    // usable counts each destructor that saw the table usable: one after Remove here, one more
    // after Clear.
    EXPECT_EQ(usable, 1);

    sibling = table.AddModule(std::make_shared<FakeModule>());
    table.AddModule(std::make_shared<FakeModule>(destructorUsesTable));
    table.Clear();
    EXPECT_EQ(usable, 2);
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(HandleTableTest, ClearWhileOtherThreadsUseTheTable)
{
    std::atomic<int> alive{0};
    std::atomic<bool> stop{false};
    auto makeModule = [&] {
        ++alive;
        // alive counts modules not yet destroyed. It must return to 0 once the threads stop and
        // the table is cleared.
        return std::make_shared<FakeModule>([&] { --alive; });
    };
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i) {
        users.emplace_back([&] {
            while (!stop) {
                const int64_t handle = table.AddModule(makeModule());
                // Clear on the main thread can drop the handle between AddModule and GetModule, so
                // the lookup may give null.
                if (auto module = table.GetModule(handle))
                    module->Open();
                table.GetPort(handle);
                table.Remove(handle);
            }
        });
    }
    for (int round = 0; round < 200; ++round)
        table.Clear();
    stop = true;
    for (std::thread &user : users)
        user.join();
    table.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(table.Count(), 0u);
}

// The table's teardown at exit, and a call that comes after it: an exit
// handler registered before the table is first made runs after the teardown.
int64_t moduleLeftOpen = 0;

void CallAfterTheTeardown()
{
    HandleTable &table = HandleTable::Instance();
    // After the teardown, the handle left open must be unknown and the table empty, while new adds
    // and removes still work.
    const bool forgotten = table.GetModule(moduleLeftOpen) == nullptr && table.Count() == 0;
    const bool usable = table.Remove(table.AddModule(std::make_shared<FakeModule>()));
    // _Exit ends the process at once, with the verdict as exit code, without running further exit
    // handlers.
    std::_Exit(forgotten && usable ? 0 : 1);
}

TEST(HandleTableAtExit, ClosesWhatWasLeftOpenAndAnswersLaterCallsAsForUnknownHandles)
{
    // A fresh process, in which the table is made after the exit handler.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit(2) stands as the exit code if the handler never ends the process. Code 0 with the
    // stderr text shows that the teardown destroyed the open module and the handler's checks
    // passed.
    EXPECT_EXIT(
        {
            std::atexit(CallAfterTheTeardown);
            moduleLeftOpen = HandleTable::Instance().AddModule(
                std::make_shared<FakeModule>([] { std::fputs("module closed\n", stderr); }));
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "module closed");
}

} // namespace
