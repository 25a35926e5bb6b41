#include <vesk/sys/pal/unix/linux/pidfd.hpp>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace {

using vesk::sys::pal::unix::linux::pidfd::PidFd;

// A forked child running `body`, with its descriptor; reaped at the latest
// when the test's scope ends, so no zombie is left behind.
struct Kid {
    pid_t pid;
    PidFd fd;
    template <class F>
    static Kid start(F body) {
        pid_t p = fork();
        if (p == 0) {
            body();
            _exit(0);
        }
        auto fd = PidFd::open(p);
        if (fd.is_err()) abort();
        return Kid{p, static_cast<PidFd&&>(fd.value())};
    }
    ~Kid() {
        ::kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
    }
};

// 0 when this kernel answers the descriptor's info request, else the
// request's errno (EINVAL or ENOTTY on older kernels, ENOSYS under the
// emulator, which does not know the request).
int pidfd_info_errno(int fd) {
    unsigned char info[64] = {};
    info[0] = 1;
    return ioctl(fd, 0xC040FF0BUL, info) == 0 ? 0 : errno;
}
bool kernel_has_pidfd_info(int fd) { return pidfd_info_errno(fd) == 0; }

i32 os_error(const vesk::io::Error& e) { return e.raw_os_error().is_some() ? *e.raw_os_error() : -1; }

TEST(PidFd, RunningChildThenKilled) {
    Kid k = Kid::start([] { pause(); });
    auto none = k.fd.try_wait();
    ASSERT_TRUE(none.is_ok());
    EXPECT_TRUE(none.value().is_none()) << "still running";
    ASSERT_TRUE(k.fd.kill().is_ok());
    auto st = k.fd.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(st.value(), 9);
    EXPECT_EQ(k.fd.kill().is_err() ? os_error(k.fd.kill().error()) : 0, ESRCH) << "the process is gone";
}

TEST(PidFd, StatusEncodings) {
    {
        Kid k = Kid::start([] { _exit(3); });
        auto st = k.fd.wait();
        ASSERT_TRUE(st.is_ok());
        EXPECT_EQ(st.value(), 0x300);
    }
    {
        // The child stays alive after it continues: an exit right after
        // SIGCONT could replace the continued report before it is read.
        Kid k = Kid::start([] {
            raise(SIGSTOP);
            pause();
        });
        auto stopped = k.fd.waitid(WSTOPPED);
        ASSERT_TRUE(stopped.is_ok());
        ASSERT_TRUE(stopped.value().is_some());
        EXPECT_EQ(*stopped.value(), (SIGSTOP << 8) | 0x7F);
        ASSERT_TRUE(k.fd.send_signal(SIGCONT, 0).is_ok());
        auto cont = k.fd.waitid(WCONTINUED);
        ASSERT_TRUE(cont.is_ok());
        ASSERT_TRUE(cont.value().is_some());
        EXPECT_EQ(*cont.value(), 0xFFFF);
        ASSERT_TRUE(k.fd.kill().is_ok());
        auto done = k.fd.wait();
        ASSERT_TRUE(done.is_ok());
        EXPECT_EQ(done.value(), SIGKILL);
    }
}

TEST(PidFd, ReapedElsewhereAnsweredFromDescriptor) {
    Kid k = Kid::start([] { pause(); });
    // Asked while the child lives: a reaped one has no pid to report.
    bool has_info = kernel_has_pidfd_info(k.fd.as_raw_fd());
    ::kill(k.pid, SIGTERM);
    int st = 0;
    ASSERT_EQ(waitpid(k.pid, &st, 0), k.pid);
    auto again = k.fd.wait();
    if (has_info) {
        ASSERT_TRUE(again.is_ok());
        EXPECT_EQ(again.value(), SIGTERM);
    } else {
        // Without the info request (older kernels, the emulator) the
        // reaped child's status is lost: ECHILD.
        ASSERT_TRUE(again.is_err());
        EXPECT_EQ(os_error(again.error()), ECHILD);
    }
}

// A process that is no child of the caller and has not exited: the wait
// gets ECHILD, and the info request succeeds without an exit field. A
// status made of that empty field would read as "exit status: 0".
TEST(PidFd, NoExitInfoKeepsTheChildError) {
    auto self = PidFd::open(getpid());
    ASSERT_TRUE(self.is_ok());
    auto r = self.value().try_wait();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(os_error(r.error()), ECHILD);
}

TEST(PidFd, PidOfDescriptor) {
    Kid k = Kid::start([] { pause(); });
    auto pid = k.fd.pid();
    int info_errno = pidfd_info_errno(k.fd.as_raw_fd());
    if (info_errno == 0) {
        ASSERT_TRUE(pid.is_ok());
        EXPECT_EQ(pid.value(), static_cast<u32>(k.pid));
    } else {
        // No pidfd_getpid in this C library, so no fallback: the request's
        // own error.
        ASSERT_TRUE(pid.is_err());
        EXPECT_EQ(os_error(pid.error()), info_errno);
    }
}

TEST(PidFd, OpenOfMissingProcessFails) {
    auto r = PidFd::open(0x3ffffff0);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(os_error(r.error()), ESRCH);
}

}  // namespace

#pragma pop_macro("linux")
#pragma pop_macro("unix")
