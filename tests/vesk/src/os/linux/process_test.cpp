#include <vesk/os/linux/process.hpp>

#include <errno.h>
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
    if (p == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(p, 0);
    long raw = syscall(SYS_pidfd_open, p, 0);
    ASSERT_GE(raw, 0);
    PidFd fd = PidFd::from_raw_fd(static_cast<i32>(raw));
    auto running = fd.try_wait();
    ASSERT_TRUE(running.is_ok());
    EXPECT_TRUE(running.value().is_none());
    ASSERT_TRUE(fd.kill().is_ok());
    auto st = fd.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 9 (SIGKILL)");
    // Nothing cached: the kernel is asked again, and the child is gone.
    auto second = fd.try_wait();
    if (second.is_err()) {
        EXPECT_EQ(*second.error().raw_os_error(), ECHILD);
    } else {
        ASSERT_TRUE(second.value().is_some()) << "answered from the descriptor's exit record";
        EXPECT_EQ(second.value()->inner.raw, 9);
    }
    EXPECT_EQ(waitpid(p, nullptr, WNOHANG), -1) << "already reaped";
}

}  // namespace

#pragma pop_macro("linux")
#pragma pop_macro("unix")
