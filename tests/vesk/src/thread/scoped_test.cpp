/*
 * Drives the running-thread count of a scope by hand, with the test's own thread as owner and no
 * threads started. Increments stand for spawns and decrements for threads finishing; the decrement
 * that reaches 0 unparks the owner, which is seen in the park state of main_thread. The second
 * test covers the upper limit of the count.
 */
#include <vesk/thread/scoped.hpp>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>
#include <vesk/thread/current.hpp>
#include <vesk/thread/functions.hpp>

namespace {

using vesk::thread::scoped::ScopeData;

// The last thread to finish leaves the flag and a token for the owner, even
// before the owner parks: its next park returns at once.
TEST(ScopeData, LastDecrementWakesTheOwnerAheadOfItsPark) {
    ScopeData d(vesk::thread::current::current());
    d.increment_num_running_threads();
    d.increment_num_running_threads();
    // The count goes from 2 to 1, so the owner must not be woken yet.
    d.decrement_num_running_threads(false);
    EXPECT_EQ(d.main_thread.as_raw()->park_state.load(), vesk::thread::thread::PARK_IDLE);
    // The argument says that the finishing thread panicked; it ends up in a_thread_panicked.
    d.decrement_num_running_threads(true);
    EXPECT_EQ(d.num_running_threads.load(), 0u);
    EXPECT_TRUE(d.a_thread_panicked.load());
    EXPECT_EQ(d.main_thread.as_raw()->park_state.load(), vesk::thread::thread::PARK_TOKEN_READY);
    // Uses up the token, which would otherwise stay on this thread and cut short the first park of
    // a later test.
    vesk::thread::functions::park();
    EXPECT_EQ(d.main_thread.as_raw()->park_state.load(), vesk::thread::thread::PARK_IDLE);
}

TEST(ScopeData, TooManyThreadsPanicsAndRestoresTheCount) {
    ScopeData d(vesk::thread::current::current());
    // One above INT64_MAX is already over the limit; the increment has to panic and leave the
    // count as it found it.
    d.num_running_threads.store(static_cast<usize>(INT64_MAX) + 1);
    auto r = kelm_test::catch_unwind([&] { d.increment_num_running_threads(); });
    ASSERT_TRUE(r.is_err());
    core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.ptr), msg.len), "too many running threads in thread scope");
    EXPECT_EQ(d.num_running_threads.load(), static_cast<usize>(INT64_MAX) + 1);
}

}  // namespace
