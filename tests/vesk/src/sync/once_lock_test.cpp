// A cell filled once across threads, and a fallible initialiser that
// leaves it empty.
#include <vesk/sync/once_lock.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace word = vesk::sys::sync::once::futex;

TEST(OnceLock, ConcurrentGetOrInitMakesOneValue) {
    vesk::sync::once_lock::OnceLock<long> cell;
    EXPECT_EQ(cell.get(), nullptr);
    std::atomic<int> runs{0};
    std::vector<std::thread> ts;
    std::atomic<const long*> first{nullptr};
    std::atomic<int> mismatches{0};
    // Each thread offers its own value, 40 + i, and then compares the address it got back, so both
    // a second run and a second object would show.
    for (int i = 0; i < 8; i++)
        ts.emplace_back([&, i] {
            const long& v = cell.get_or_init([&] {
                runs++;
                // Keeps the winning initialiser busy long enough for the other threads to arrive
                // in the middle of it.
                std::this_thread::sleep_for(20ms);
                return 40L + i;
            });
            const long* expected = nullptr;
            // The first thread here swaps its address in for null. For a later one the exchange
            // fails and loads the stored address into expected, so a differing address counts as a
            // mismatch.
            if (!first.compare_exchange_strong(expected, &v) && expected != &v) mismatches++;
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(mismatches.load(), 0);
    ASSERT_NE(cell.get(), nullptr);
    // Which thread wins is not fixed, so the value may be anything from 40 to 47.
    EXPECT_GE(*cell.get(), 40);
}

TEST(OnceLock, AFailedFallibleInitialiserLeavesTheCellEmptyForTheNextCaller) {
    vesk::sync::once_lock::OnceLock<int> cell;
    auto r1 = cell.get_or_try_init<int>([]() -> core::result::Result<int, int> { return core::result::Err(7); });
    ASSERT_TRUE(r1.is_err());
    EXPECT_EQ(r1.error(), 7);
    EXPECT_EQ(cell.get(), nullptr);
    // An Err return marks the inner Once as poisoned, yet the next get_or_try_init runs its own
    // initialiser instead of panicking.
    EXPECT_EQ(cell.once.inner.state.load(), word::ONCE_POISONED);
    auto r2 = cell.get_or_try_init<int>([]() -> core::result::Result<int, int> { return 5; });
    ASSERT_TRUE(r2.is_ok());
    EXPECT_EQ(*r2.value(), 5);
    EXPECT_EQ(*cell.get(), 5);
}

}  // namespace
