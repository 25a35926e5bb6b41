#include <vesk/os/unix/process.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <catch_unwind.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>

#pragma push_macro("unix")
#undef unix

namespace {

using vesk::os::unix::process::ExitStatusExt;
using vesk::process::ExitStatus;
using vesk::process::ExitStatusError;

ExitStatus status(i32 raw) { return ExitStatusExt<ExitStatus>::from_raw(raw); }

std::string panic_text(const kelm_test::PanicBox& b) {
    core::Str s = kelm_test::payload_text(b);
    return std::string(s.c_ptr(), s.len);
}

TEST(ExitStatus, DisplayOfRawStatuses) {
    struct Case {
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
        if (WIFEXITED(raw)) EXPECT_EQ(*st.code(), WEXITSTATUS(raw));
        EXPECT_EQ(st.inner.signal().is_some(), WIFSIGNALED(raw));
        if (WIFSIGNALED(raw)) {
            EXPECT_EQ(*st.inner.signal(), WTERMSIG(raw));
            EXPECT_EQ(st.inner.core_dumped(), WCOREDUMP(raw) != 0);
        }
        EXPECT_EQ(st.inner.stopped_signal().is_some(), WIFSTOPPED(raw));
        if (WIFSTOPPED(raw)) EXPECT_EQ(*st.inner.stopped_signal(), WSTOPSIG(raw));
        EXPECT_EQ(st.inner.continued(), WIFCONTINUED(raw));
        EXPECT_EQ(st.success(), raw == 0);
    }
}

TEST(ExitStatus, SignalNamesFollowHeaders) {
    struct Case {
        int n;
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
    for (int n = 1; n <= 31; n++) named += vesk::sys::process::unix::unix::signal_string(n).len != 0;
    EXPECT_EQ(named, 30);
}

TEST(ExitStatusError, CodesAndForms) {
    auto e = ExitStatusExt<ExitStatusError>::from_raw(0x100);
    ASSERT_TRUE(e.code().is_some());
    EXPECT_EQ(*e.code(), 1);
    EXPECT_EQ(*e.code_nonzero(), 1);
    EXPECT_TRUE(ExitStatusExt<ExitStatusError>::from_raw(9).code().is_none());
    EXPECT_EQ(kelm_test::fmt<"{}">(e), "process exited unsuccessfully: exit status: 1");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(e), "ExitStatusError(unix_wait_status(256))");
    EXPECT_EQ(kelm_test::fmt<"{}">(e.into_status()), "exit status: 1");

    auto ok = status(0).exit_ok();
    EXPECT_TRUE(ok.is_ok());
    auto bad = status(0x8B).exit_ok();
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.error()), "process exited unsuccessfully: signal: 11 (SIGSEGV) (core dumped)");
}

TEST(ExitStatusError, CodeOfImpossibleValuesPanics) {
    for (i32 raw : {0x80, 0x10000}) {
        SCOPED_TRACE(raw);
        auto e = ExitStatusExt<ExitStatusError>::from_raw(raw);
        auto r = kelm_test::catch_unwind([&] { (void)e.code(); });
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(panic_text(r.error()), "called `Result::unwrap()` on an `Err` value: TryFromIntError(())");
    }
}

TEST(Process, IdIsGetpid) { EXPECT_EQ(vesk::process::id(), static_cast<u32>(getpid())); }

TEST(ExitCode, DebugAndExit) {
    EXPECT_EQ(kelm_test::fmt<"{:?}">(vesk::process::ExitCode::from(3)), "ExitCode(unix_exit_status(3))");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) vesk::process::ExitCode::from(201).exit_process();
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_EQ(kelm_test::fmt<"{}">(status(st)), "exit status: 201");
}

}  // namespace

#pragma pop_macro("unix")
