// The platform's wait status: its text, its classification against the C
// library's macros, and the signal names.
#include <vesk/sys/process/unix/unix.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <vesk/os/unix/process.hpp>

#pragma push_macro("unix")
#undef unix

namespace {

using vesk::os::unix::process::ExitStatusExt;
using vesk::process::ExitStatus;

ExitStatus status(i32 raw) { return ExitStatusExt<ExitStatus>::from_raw(raw); }

TEST(ExitStatus, DisplayOfRawStatuses) {
    struct Case {
        // The low seven bits select the case: 0 means an exit with the code in the next byte, so
        // 0x100 is code 1. 0x8B is signal 11 plus the core flag 0x80. A low byte of 0x7F means
        // stopped, with the signal above it: 0x137F gives 0x13, or 19. 0x1FF fits none of these
        // and is not 0xFFFF, so it is printed raw.
        i32 raw;
        const char* text;
    } cases[] = {
        {0, "exit status: 0"},
        {0x100, "exit status: 1"},
        {0xFF00, "exit status: 255"},
        {9, "signal: 9 (SIGKILL)"},
        {0x8B, "signal: 11 (SIGSEGV) (core dumped)"},
        {0x137F, "stopped (not terminated) by signal: 19 (SIGSTOP)"},
        {0xFFFF, "continued (WIFCONTINUED)"},
        {16, "signal: 16"},
        {0x7F, "stopped (not terminated) by signal: 0"},
        {0x1FF, "unrecognised wait status: 511 0x1ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(kelm_test::fmt<"{}">(status(c.raw)), c.text);
    }
    EXPECT_EQ(kelm_test::fmt<"{:?}">(status(0x100)), "ExitStatus(unix_wait_status(256))");
}

// The classification agrees with the C library's macros on the statuses a
// real child produces.
TEST(ExitStatus, ClassifiesLikeWaitMacros) {
    for (int raw : {0, 0x100, 0x300, 9, 0x8B, 0x137F, 0xFFFF, 0x0A7F}) {
        SCOPED_TRACE(raw);
        ExitStatus st = status(raw);
        EXPECT_EQ(st.code().is_some(), WIFEXITED(raw));
        // The code is read only for an exited status, as the optional is empty otherwise.
        if (WIFEXITED(raw)) EXPECT_EQ(*st.code(), WEXITSTATUS(raw));
        EXPECT_EQ(st.inner.signal().is_some(), WIFSIGNALED(raw));
        if (WIFSIGNALED(raw)) {
            EXPECT_EQ(*st.inner.signal(), WTERMSIG(raw));
            // WCOREDUMP yields the flag bit itself, 0x80, so it is compared with 0 to get a bool.
            EXPECT_EQ(st.inner.core_dumped(), WCOREDUMP(raw) != 0);
        }
        EXPECT_EQ(st.inner.stopped_signal().is_some(), WIFSTOPPED(raw));
        if (WIFSTOPPED(raw)) EXPECT_EQ(*st.inner.stopped_signal(), WSTOPSIG(raw));
        EXPECT_EQ(st.inner.continued(), WIFCONTINUED(raw));
        // Only a raw status of 0 is success; a signal or a stop is not.
        EXPECT_EQ(st.success(), raw == 0);
    }
}

TEST(ExitStatus, SignalNamesFollowHeaders) {
    struct Case {
        int n;
        // The text brings its own leading space and parentheses, so it can follow the number
        // directly. Numbers without a name, including zero and negative ones, give an empty text.
        const char* text;
    } cases[] = {{SIGHUP, " (SIGHUP)"},   {SIGBUS, " (SIGBUS)"},   {SIGUSR1, " (SIGUSR1)"}, {SIGCHLD, " (SIGCHLD)"},
                 {SIGIO, " (SIGIO)"},     {SIGPWR, " (SIGPWR)"},   {SIGSYS, " (SIGSYS)"},   {0, ""},
                 {-9, ""},                {32, ""},                {16, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        core::Str s = vesk::sys::process::unix::unix::signal_string(c.n);
        EXPECT_EQ(std::string(s.c_ptr(), s.len), c.text);
    }
    int named = 0;
    // Each comparison adds 0 or 1, counting the named signals from 1 to 31.
    for (int n = 1; n <= 31; n++) named += vesk::sys::process::unix::unix::signal_string(n).len != 0;
    // Number 16 has no name, as checked above, which leaves 30 of the 31.
    EXPECT_EQ(named, 30);
}

}  // namespace

#pragma pop_macro("unix")
