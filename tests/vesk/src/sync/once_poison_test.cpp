// Poisoning by an initialiser that panics (needs real unwinding, so this
// program uses the library's panic handler and catch).
#include <vesk/sync/once.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/panicking.hpp>
#include <vesk/sync/lazy_lock.hpp>

#include "catch_unwind.hpp"

namespace {

namespace word = vesk::sys::sync::once::futex;

std::string text(core::Str s) { return std::string(s.c_ptr(), s.len); }

long exploding() {
    static constexpr char msg[] = "initialiser exploded";
    core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
}

TEST(OncePoison, APanickingInitialiserPoisonsAndAForcedCallSeesIt) {
    vesk::sync::once::Once o;
    auto r = kelm_test::catch_unwind([&] { o.call_once([] { exploding(); }); });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(text(kelm_test::payload_text(r.error())), "initialiser exploded");
    EXPECT_EQ(o.inner.state.load(), word::ONCE_POISONED);
    bool poisoned = false;
    o.call_once_force([&](const vesk::sync::once::OnceState& st) { poisoned = st.poisoned; });
    EXPECT_TRUE(poisoned);
    EXPECT_EQ(o.inner.state.load(), word::ONCE_DONE);
}

TEST(OncePoison, ALazyLockWhoseInitialiserPanickedReportsItsPoisonedText) {
    vesk::sync::lazy_lock::LazyLock<long> lazy(&exploding);
    auto first = kelm_test::catch_unwind([&] { return lazy.force(); });
    ASSERT_TRUE(first.is_err());
    EXPECT_EQ(text(kelm_test::payload_text(first.error())), "initialiser exploded");
    for (int i = 0; i < 2; i++) {
        auto again = kelm_test::catch_unwind([&] { return lazy.force(); });
        ASSERT_TRUE(again.is_err());
        EXPECT_EQ(text(kelm_test::payload_text(again.error())), "LazyLock instance has previously been poisoned");
    }
    EXPECT_EQ(lazy.once.inner.state.load(), word::ONCE_POISONED);
}

}  // namespace
