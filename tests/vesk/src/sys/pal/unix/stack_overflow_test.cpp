#include <vesk/sys/pal/unix/stack_overflow.hpp>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/stack_overflow/thread_info.hpp>

namespace {

namespace so = vesk::sys::pal::unix::stack_overflow;
namespace ti = vesk::sys::pal::unix::stack_overflow::thread_info;

bool altstack_enabled() {
    stack_t s;
    sigaltstack(nullptr, &s);
    return (s.ss_flags & SS_DISABLE) == 0;
}

// The cleanup may run on any thread (process exit). Elsewhere than on the
// start-up thread it must leave the start-up thread's stack mapped and the
// calling thread's own stack installed.
TEST(StackOverflowSetup, CleanupReleasesOnlyTheStartupThreadsStack) {
    // A sanitizer runtime installs its own alternate stack, which is kept.
    if (altstack_enabled()) GTEST_SKIP() << "an alternate stack was installed before start-up";
    vesk::sys::pal::unix::CACHED_PAGE_SIZE = static_cast<usize>(sysconf(_SC_PAGESIZE));
    so::imp::init();
    void* startup = so::STARTUP_ALTSTACK;
    ASSERT_NE(startup, nullptr);
    EXPECT_TRUE(altstack_enabled());
    EXPECT_NE(ti::lookup_locked(ti::current_identity()), nullptr);

    std::thread([&] {
        void* mine = so::imp::make_handler(false);
        ASSERT_NE(mine, nullptr);
        // A spawned thread's guard record: [stack start - guard, stack start + guard).
        const ti::ThreadInfo* rec = ti::lookup_locked(ti::current_identity());
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->guard_range.end - rec->guard_range.start, 2 * vesk::sys::pal::unix::CACHED_PAGE_SIZE);
        so::imp::cleanup();
        EXPECT_EQ(so::STARTUP_ALTSTACK, startup);
        EXPECT_TRUE(altstack_enabled());
        EXPECT_NE(ti::lookup_locked(ti::current_identity()), nullptr);
        so::imp::drop_handler(mine);
        EXPECT_FALSE(altstack_enabled());
        EXPECT_EQ(ti::lookup_locked(ti::current_identity()), nullptr);
    }).join();

    so::imp::cleanup();
    EXPECT_EQ(so::STARTUP_ALTSTACK, nullptr);
    EXPECT_FALSE(altstack_enabled());
    EXPECT_EQ(ti::lookup_locked(ti::current_identity()), nullptr);
}

// A thread whose alternate stack was set up by foreign code keeps it.
TEST(StackOverflowSetup, ForeignAlternateStackIsKept) {
    static u8 foreign[0x8000];
    stack_t s{};
    s.ss_sp = foreign;
    s.ss_size = sizeof foreign;
    std::thread([&] {
        ASSERT_EQ(sigaltstack(&s, nullptr), 0);
        EXPECT_EQ(so::imp::make_handler(false), nullptr);
        stack_t now;
        sigaltstack(nullptr, &now);
        EXPECT_EQ(now.ss_sp, foreign);
        so::imp::drop_handler(nullptr);  // removes only the record
        EXPECT_EQ(ti::lookup_locked(ti::current_identity()), nullptr);
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }).join();
}

}  // namespace
