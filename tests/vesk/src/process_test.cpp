#include <vesk/os/unix/process.hpp>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <catch_unwind.hpp>
#include <child_start.hpp>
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


// ---------------------------------------------------------------- child handles

namespace up = vesk::sys::process::unix::unix;
using vesk::process::Child;

using kelm_test::INHERIT;
using kelm_test::PIPE;
using kelm_test::start_child;

char* const CAT[] = {const_cast<char*>("cat"), nullptr};
char* const SLEEP[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};

class ChildTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
        EXPECT_EQ(errno, ECHILD);
    }
};

// try_wait leaves stdin open (cat keeps running); wait closes it first, so
// cat sees end of input and ends by itself.
TEST_F(ChildTest, WaitClosesStdinTryWaitDoesNot) {
    Child c = start_child(CAT, PIPE, PIPE, INHERIT);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(c),
              "Child { stdin: Some(ChildStdin { .. }), stdout: Some(ChildStdout { .. }), stderr: None, .. }");
    ASSERT_TRUE(c.stdin_->write_all(core::Slice<u8>{reinterpret_cast<const u8*>("ping"), 4}).is_ok());
    u8 buf[4];
    ASSERT_TRUE(c.stdout_->read_exact(core::SliceMut<u8>{buf, 4}).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ping");
    auto running = c.try_wait();
    ASSERT_TRUE(running.is_ok());
    EXPECT_TRUE(running.value().is_none());
    EXPECT_TRUE(c.stdin_.is_some());
    auto st = c.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "exit status: 0");
    EXPECT_TRUE(c.stdin_.is_none());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(c), "Child { stdin: None, stdout: Some(ChildStdout { .. }), stderr: None, .. }");
}

// The first collected status is kept: later waits return it without asking
// the kernel (which would say ECHILD), and kill sends nothing.
TEST_F(ChildTest, ReapedOnce) {
    Child c = start_child(SLEEP, INHERIT, INHERIT, INHERIT);
    ASSERT_TRUE(c.kill().is_ok());
    auto st = c.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 9 (SIGKILL)");
    auto again = c.try_wait();
    ASSERT_TRUE(again.is_ok() && again.value().is_some());
    EXPECT_EQ(again.value()->inner.raw, 9);
    auto third = c.wait();
    ASSERT_TRUE(third.is_ok());
    EXPECT_EQ(third.value().inner.raw, 9);
    EXPECT_TRUE(c.kill().is_ok());
    EXPECT_TRUE(vesk::os::unix::process::ChildExt<Child>::send_signal(c, SIGTERM).is_ok());
}

// Group signals go to the child's process group (its own, here).
TEST_F(ChildTest, ProcessGroupSignal) {
    Child c = start_child(SLEEP, INHERIT, INHERIT, INHERIT,
                          [](up::do_exec::ExecPlan& p) { p.pgroup = core::option::Some(0); });
    // The group exists once the child ran setpgid; a signal before that
    // finds no such group.
    while (getpgid(static_cast<pid_t>(c.id())) != static_cast<pid_t>(c.id())) usleep(1000);
    ASSERT_TRUE(vesk::os::unix::process::ChildExt<Child>::send_process_group_signal(c, SIGTERM).is_ok());
    auto st = c.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 15 (SIGTERM)");
}

TEST_F(ChildTest, IntoInnerClosesThePipes) {
    Child c = start_child(CAT, PIPE, PIPE, INHERIT);
    up::Process p = static_cast<Child&&>(c).into_inner();
    // cat got end of input: it ends on its own.
    auto st = p.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_TRUE(st.value().success());
}

}  // namespace

#pragma pop_macro("unix")
