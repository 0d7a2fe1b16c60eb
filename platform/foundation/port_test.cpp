#include "platform/foundation/port.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace palomir {
namespace {

struct Greeter {
    std::string greeting = "hello";
    // A service whose destructor looks its own port up, as a window closing at exit may.
    ~Greeter() { lookedUpOnDestruction = Port<Greeter>::shared().current(); }
    static inline Greeter* lookedUpOnDestruction = nullptr;
};

TEST(Port, InstallsExchangesAndEmpties) {
    auto& port = Port<Greeter>::shared();
    EXPECT_EQ(port.current(), nullptr);
    auto first = std::make_shared<Greeter>();
    port.set(first);
    EXPECT_EQ(port.current(), first.get());
    EXPECT_EQ(port.currentShared(), first);
    auto second = std::make_shared<Greeter>();
    EXPECT_EQ(port.exchange(second), first);
    EXPECT_EQ(&Port<Greeter>::shared(), &port);

    // The replaced service goes outside the lock: its destructor sees the new one.
    first.reset();
    second.reset();
    port.set(std::make_shared<Greeter>());
    EXPECT_NE(Greeter::lookedUpOnDestruction, nullptr);
    port.set(nullptr);
    EXPECT_EQ(Greeter::lookedUpOnDestruction, nullptr);
    EXPECT_EQ(port.current(), nullptr);
}

TEST(Port, InstallsADefaultOnFirstUseOnly) {
    struct Source {
        int id = 0;
    };
    auto& port = Port<Source>::shared();
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<Source>(Source{made});
    };
    EXPECT_EQ(port.currentOrInstall(make)->id, 1);
    EXPECT_EQ(port.currentOrInstall(make)->id, 1);
    port.set(nullptr);  // empty again: the next use makes a fresh default
    EXPECT_EQ(port.currentOrInstall(make)->id, 2);
    port.set(nullptr);
}

TEST(Port, UpdatesFromSeveralThreadsLoseNoEntry) {
    struct Table {
        std::vector<int> entries;
    };
    auto& port = Port<Table>::shared();
    auto held = port.currentShared();  // nothing yet
    EXPECT_EQ(held, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&port, t] {
            for (int i = 0; i < 100; ++i) port.update([&](Table& table) { table.entries.push_back(t * 100 + i); });
        });
    for (auto& thread : threads) thread.join();
    auto table = port.currentShared();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->entries.size(), 400u);
    // A copy taken before an update keeps what it had.
    port.update([](Table& t) { t.entries.clear(); });
    EXPECT_EQ(table->entries.size(), 400u);
    port.set(nullptr);
}

}  // namespace
}  // namespace palomir
