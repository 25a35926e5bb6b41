// A value computed on first use, once; an initialiser that panics leaves it
// poisoned (real unwinding, so this program uses the library's panic
// handler and catch).
#include <vesk/sync/lazy_lock.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/panicking.hpp>

#include "catch_unwind.hpp"
#include "std_text.hpp"

namespace {

namespace word = vesk::sys::sync::once::futex;
using kelm_test::std_string;

long compute_answer() { return 42; }

long exploding() { core::panicking::panic("initialiser exploded", KELM_HERE()); }

TEST(LazyLock, ForcesOnceAndKeepsTheValue) {
    static vesk::sync::lazy_lock::LazyLock<long> lazy(&compute_answer);
    // Read before the first dereference, because *lazy is what runs the initialiser.
    EXPECT_EQ(lazy.once.inner.state.load(), word::ONCE_NOT_STARTED);
    EXPECT_EQ(*lazy, 42);
    const long* p = &lazy.force();
    // force() returns a reference, so an equal address shows that the second call hands out the
    // stored object, not a new one.
    EXPECT_EQ(&lazy.force(), p);
    int calls = 0;
    {
        // The lambda counts through a reference, so calls is updated even if the lock runs its own
        // copy of f. The inner scope destroys the lock before the count is read: two forces and
        // the destruction together must give 1.
        auto f = [&calls] {
            calls++;
            return std::string("made");
        };
        vesk::sync::lazy_lock::LazyLock<std::string, decltype(f)> owned(f);
        EXPECT_EQ(owned.force(), "made");
        EXPECT_EQ(owned.force(), "made");
    }
    EXPECT_EQ(calls, 1);
}

TEST(LazyLock, APanickedInitialiserLeavesItPoisonedWithItsOwnText) {
    vesk::sync::lazy_lock::LazyLock<long> lazy(&exploding);
    auto first = kelm_test::catch_unwind([&] { return lazy.force(); });
    ASSERT_TRUE(first.is_err());
    EXPECT_EQ(std_string(kelm_test::payload_text(first.error())), "initialiser exploded");
    // Only the first force carries the initialiser's own message. Later ones panic with the poison
    // text instead, and two rounds show that catching that panic does not clear the state.
    for (int i = 0; i < 2; i++) {
        auto again = kelm_test::catch_unwind([&] { return lazy.force(); });
        ASSERT_TRUE(again.is_err());
        EXPECT_EQ(std_string(kelm_test::payload_text(again.error())), "LazyLock instance has previously been poisoned");
    }
    EXPECT_EQ(lazy.once.inner.state.load(), word::ONCE_POISONED);
}

}  // namespace
