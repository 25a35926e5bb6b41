/*
 * Checks process descriptors on Linux, both opened by hand for a forked child and requested when a
 * command is spawned. Each child would run on by itself, so the tests kill it and then wait for
 * it, which yields a known status and leaves no zombie behind. The macros unix and linux are
 * undefined for the body because they would otherwise replace the namespace name linux, and they
 * are restored at the end.
 */
#include <vesk/os/linux/process.hpp>

#include <errno.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt_text.hpp>
#include <gtest/gtest.h>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace {

using vesk::os::linux::process::PidFd;

TEST(LinuxPidFd, KillWaitAndTryWaitCacheNothing) {
    pid_t p = fork();
    // The child sleeps until a signal arrives. _exit keeps it from running the exit handlers
    // copied from the test program.
    if (p == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(p, 0);
    long raw = syscall(SYS_pidfd_open, p, 0);
    ASSERT_GE(raw, 0);
    PidFd fd = PidFd::from_raw_fd(static_cast<i32>(raw));
    // The child is still paused, so a wait that does not block has to succeed with no status.
    auto running = fd.try_wait();
    ASSERT_TRUE(running.is_ok());
    EXPECT_TRUE(running.value().is_none());
    ASSERT_TRUE(fd.kill().is_ok());
    auto st = fd.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 9 (SIGKILL)");
    // Nothing cached: the kernel is asked again, and the child is gone.
    auto second = fd.try_wait();
    // Kernels differ here: some answer that there is no such child, others still give the exit
    // status kept with the descriptor.
    if (second.is_err()) {
        EXPECT_EQ(*second.error().raw_os_error(), ECHILD);
    } else {
        ASSERT_TRUE(second.value().is_some()) << "answered from the descriptor's exit record";
        // In a raw wait status the low seven bits hold the signal that ended the process, so
        // SIGKILL without a core dump is just 9.
        EXPECT_EQ(second.value()->inner.raw, 9);
    }
    EXPECT_EQ(waitpid(p, nullptr, WNOHANG), -1) << "already reaped";
}

using vesk::os::linux::process::ChildExt;
using vesk::process::Child;

// The sleep ends after 30 seconds, so a child left behind by a failed test goes away by itself.
Child sleeper(bool pidfd) {
    vesk::process::Command cmd = vesk::process::Command::new_("sleep");
    cmd.arg("30");
    vesk::os::linux::process::CommandExt<vesk::process::Command>::create_pidfd(cmd, pidfd);
    auto r = cmd.spawn();
    if (r.is_err()) abort();
    return static_cast<Child&&>(r.value());
}

TEST(LinuxChildExt, PidfdOnlyWhenAskedFor) {
    Child plain = sleeper(false);
    auto none = ChildExt<Child>::pidfd(plain);
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(none.error()), "no pidfd was created.");
    EXPECT_EQ(none.error().kind(), core::io::error::ErrorKind::Uncategorized);
    // Given back whole, so it can still be waited for.
    auto back = ChildExt<Child>::into_pidfd(static_cast<Child&&>(plain));
    // The error carries the Child itself, which is why it can be killed and waited for through
    // error().
    ASSERT_TRUE(back.is_err());
    ASSERT_TRUE(back.error().kill().is_ok());
    ASSERT_TRUE(back.error().wait().is_ok());
}

// Skipped where the kernel (or the emulator) has no process descriptors:
// there the child has none, which the line above already covers.
TEST(LinuxChildExt, KillThroughTheDescriptor) {
    if (syscall(SYS_pidfd_open, getpid(), 0) == -1) GTEST_SKIP() << "no pidfd_open here";
    Child c = sleeper(true);
    auto view = ChildExt<Child>::pidfd(c);
    ASSERT_TRUE(view.is_ok());
    // The view must show the descriptor the child already holds, not a duplicate. It is compared
    // here because the next step consumes c.
    EXPECT_EQ(view.value()->as_raw_fd(), c.handle.pidfd().as_raw_fd());
    auto fd = ChildExt<Child>::into_pidfd(static_cast<Child&&>(c));
    ASSERT_TRUE(fd.is_ok());
    ASSERT_TRUE(fd.value().kill().is_ok());
    auto st = fd.value().wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 9 (SIGKILL)");
}

}  // namespace

#pragma pop_macro("linux")
#pragma pop_macro("unix")
