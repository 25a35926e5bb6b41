#include <vesk/os/unix/process.hpp>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <catch_unwind.hpp>
#include <fmt_text.hpp>
#include <saved_fd.hpp>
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


// ---------------------------------------------------------------- spawning and child handles

using vesk::os::unix::process::ChildExt;
using vesk::os::unix::process::CommandExt;
using vesk::process::Child;
using vesk::process::Command;
using vesk::process::Stdio;

std::string text(const alloc::vec::Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()); }

std::string read_all(vesk::process::ChildPipeReader& r) {
    alloc::vec::Vec<u8> v;
    EXPECT_TRUE(r.read_to_end(v).is_ok());
    return text(v);
}

// The number of descriptors the process has open right now.
int open_fds() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) abort();
    int n = 0;
    while (readdir(d) != nullptr) n++;
    closedir(d);
    return n;
}

Child spawned(Command& c) {
    auto r = c.spawn();
    if (r.is_err()) {
        ADD_FAILURE() << kelm_test::fmt<"{}">(r.error());
        abort();
    }
    return static_cast<Child&&>(r.value());
}

// Every test leaves no child behind: after its waits, try_waits and drops
// the process has no unreaped children at all.
class ChildTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
        EXPECT_EQ(errno, ECHILD);
    }
};

// A changed PATH sends a program without '/' down the fork road, whose
// child reports the failed exec: the search used the child's PATH, not the
// parent's. The spawn road gets the same error from posix_spawnp on the
// host; under the emulator the C library runs that exec in a child that
// exits 127, so that row runs on the host only.
TEST_F(ChildTest, MissingProgramIsNotFound) {
    Command fork_road = Command::new_("sh");
    fork_road.env("PATH", "/nonexistent-dir");
    Command spawn_road = Command::new_("no-such-program-here");
    struct Case {
        const char* name;
        Command* cmd;
    } cases[] = {{"fork road", &fork_road}, {"spawn road", &spawn_road}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef __powerpc64__
        if (c.cmd == &spawn_road) continue;
#endif
        auto r = c.cmd->spawn();
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "No such file or directory (os error 2)");
        EXPECT_EQ(r.error().kind(), core::io::error::ErrorKind::NotFound);
    }
}

// A NUL anywhere fails before any descriptor or child is made, also with
// pipes requested.
TEST_F(ChildTest, NulByteFailsBeforeAnythingIsMade) {
    const u8 nul_arg[] = {'a', 0, 'b'};
    Command in_arg = Command::new_("echo");
    in_arg.arg(core::Slice<u8>{nul_arg, 3});
    Command in_env = Command::new_("echo");
    in_env.env("K", core::Slice<u8>{nul_arg, 3});
    struct Case {
        const char* name;
        Command* cmd;
    } cases[] = {{"argument", &in_arg}, {"environment value", &in_env}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.cmd->stdin(Stdio::piped()).stdout(Stdio::piped()).stderr(Stdio::null());
        int before = open_fds();
        auto r = c.cmd->spawn();
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "nul byte found in provided data");
        EXPECT_EQ(r.error().kind(), core::io::error::ErrorKind::InvalidInput);
        EXPECT_EQ(open_fds(), before);
    }
}

using kelm_test::SavedFd;

// The child's stdout is given the parent's descriptor 2 and its stderr the
// parent's descriptor 1 (owned by the settings): both are copied above 2
// before either is installed, so they end up swapped, not merged.
TEST_F(ChildTest, SwappedStandardDescriptors) {
    int a[2], b[2];
    ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
    core::option::Option<Child> child;
    {
        SavedFd s1(1), s2(2);
        dup2(a[1], 1);
        dup2(b[1], 2);
        Command c = Command::new_("sh");
        c.arg("-c").arg("echo out; echo err >&2");
        c.stdout(Stdio::from(vesk::os::fd::owned::OwnedFd::from_raw_fd(2)))
            .stderr(Stdio::from(vesk::os::fd::owned::OwnedFd::from_raw_fd(1)));
        auto r = c.spawn();
        ASSERT_TRUE(r.is_ok());
        child = core::option::Some(static_cast<Child&&>(r.value()));
    }
    close(a[1]);
    close(b[1]);
    auto to_fd1 = vesk::sys::fd::unix::FileDesc::from_raw_fd(a[0]);
    auto to_fd2 = vesk::sys::fd::unix::FileDesc::from_raw_fd(b[0]);
    alloc::vec::Vec<u8> one, two;
    ASSERT_TRUE(to_fd1.read_to_end(one).is_ok());
    ASSERT_TRUE(to_fd2.read_to_end(two).is_ok());
    EXPECT_EQ(text(one), "err\n");
    EXPECT_EQ(text(two), "out\n");
    auto st = child->wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_TRUE(st.value().success());
}

// try_wait leaves stdin open (cat keeps running); wait closes it first, so
// cat sees end of input and ends by itself.
TEST_F(ChildTest, WaitClosesStdinTryWaitDoesNot) {
    Command cmd = Command::new_("cat");
    cmd.stdin(Stdio::piped()).stdout(Stdio::piped());
    Child c = spawned(cmd);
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
// the kernel (which would say ECHILD), and signals send nothing.
TEST_F(ChildTest, ReapedOnce) {
    Command cmd = Command::new_("sleep");
    cmd.arg("30");
    Child c = spawned(cmd);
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
    EXPECT_TRUE(ChildExt<Child>::send_signal(c, SIGTERM).is_ok());
}

// Group signals reach the child's own group.
TEST_F(ChildTest, ProcessGroupSignal) {
    Command cmd = Command::new_("sleep");
    cmd.arg("30");
    CommandExt<Command>::process_group(cmd, 0);
    Child c = spawned(cmd);
    // The group exists once the child has joined it.
    while (getpgid(static_cast<pid_t>(c.id())) != static_cast<pid_t>(c.id())) usleep(1000);
    ASSERT_TRUE(ChildExt<Child>::send_process_group_signal(c, SIGTERM).is_ok());
    auto st = c.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 15 (SIGTERM)");
}

TEST_F(ChildTest, IntoInnerClosesThePipes) {
    Command cmd = Command::new_("cat");
    cmd.stdin(Stdio::piped()).stdout(Stdio::piped());
    vesk::sys::process::unix::unix::Process p = spawned(cmd).into_inner();
    // cat got end of input: it ends on its own.
    auto st = p.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_TRUE(st.value().success());
}

// What the child is set up with, read back by the child itself: the
// working directory (the spawn road's chdir action), argument 0, the
// environment change, and a callback's error as the spawn's error.
TEST_F(ChildTest, SetUpAsDescribed) {
    Command cmd = Command::new_("sh");
    cmd.arg("-c").arg("pwd; echo \"$0 $KELM_T\"").env("KELM_T", "v").current_dir("/");
    CommandExt<Command>::arg0(cmd, "zero");
    cmd.stdout(Stdio::piped());
    Child c = spawned(cmd);
    EXPECT_EQ(read_all(*c.stdout_), "/\nzero v\n");
    ASSERT_TRUE(c.wait().is_ok());

    Command failing = Command::new_("true");
    CommandExt<Command>::pre_exec(failing, [] {
        return vesk::io::Result<core::Unit>(core::result::Err(vesk::io::Error::from_raw_os_error(EACCES)));
    });
    auto r = failing.spawn();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "Permission denied (os error 13)");
}

// As root: the child runs as the user and group given, with only the
// groups given, or none beyond its group when none are given.
TEST_F(ChildTest, IdentityAndGroups) {
    if (getuid() != 0) GTEST_SKIP() << "changing identity needs root";
    const u32 nobody = 65534;
    const u32 extra[] = {nobody, 7};
    struct Case {
        const char* name;
        bool with_groups;
        const char* want;
    } cases[] = {{"no groups given", false, "65534 65534 65534\n"}, {"groups given", true, "65534 65534 65534 7\n"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command cmd = Command::new_("sh");
        cmd.arg("-c").arg("echo $(id -u) $(id -g) $(id -G)");
        CommandExt<Command>::uid(cmd, nobody);
        CommandExt<Command>::gid(cmd, nobody);
        if (k.with_groups) CommandExt<Command>::groups(cmd, core::Slice<u32>{extra, 2});
        cmd.stdout(Stdio::piped());
        Child c = spawned(cmd);
        EXPECT_EQ(read_all(*c.stdout_), k.want);
        auto st = c.wait();
        ASSERT_TRUE(st.is_ok());
        EXPECT_TRUE(st.value().success());
    }
}

// A failed exec leaves the caller as it was: the error comes back, the
// pipe made for the new program is closed again, and `environ` is the
// caller's own. A successful one becomes the program (in a forked helper).
TEST_F(ChildTest, ExecReplacesTheProcessOrReportsTheFailure) {
    char** env_before = environ;
    int before = open_fds();
    Command missing = Command::new_("no-such-program-here");
    missing.env("KELM_EXEC_T", "1");
    missing.stdout(Stdio::piped());
    core::option::Option<vesk::io::Error> failed;
    {
        // The pipe is installed on descriptor 1 before the exec is tried,
        // and stays there when it fails: keep the test's own.
        SavedFd s1(1);
        failed = core::option::Some(CommandExt<Command>::exec(missing));
    }
    vesk::io::Error& e = *failed;
    EXPECT_EQ(kelm_test::fmt<"{}">(e), "No such file or directory (os error 2)");
    EXPECT_EQ(environ, env_before);
    EXPECT_EQ(getenv("KELM_EXEC_T"), nullptr);
    EXPECT_EQ(open_fds(), before);

    pid_t helper = fork();
    ASSERT_NE(helper, -1);
    if (helper == 0) {
        Command sh = Command::new_("sh");
        sh.arg("-c").arg("exit 7");
        (void)CommandExt<Command>::exec(sh);
        _exit(100);
    }
    int st = 0;
    ASSERT_EQ(waitpid(helper, &st, 0), helper);
    EXPECT_EQ(kelm_test::fmt<"{}">(status(st)), "exit status: 7");
}

// ---------------------------------------------------------------- output

using vesk::process::Output;

const char* const OUT_ERR_3 = "echo out; echo err >&2; exit 3";

Command sh(const char* script) {
    Command c = Command::new_("/bin/sh");
    c.arg("-c").arg(script);
    return c;
}

TEST_F(ChildTest, OutputCollectsBothStreams) {
    Command c = sh(OUT_ERR_3);
    auto r = c.output();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(r.value().status), "exit status: 3");
    EXPECT_EQ(text(r.value().stdout), "out\n");
    EXPECT_EQ(text(r.value().stderr), "err\n");

    Command quiet = Command::new_("true");
    auto q = quiet.output();
    ASSERT_TRUE(q.is_ok());
    EXPECT_TRUE(q.value().status.success());
    EXPECT_EQ(q.value().stdout.len(), 0u);
    EXPECT_EQ(q.value().stderr.len(), 0u);

    // A spawn error comes back as it is. The changed PATH takes the fork
    // road, whose failed-exec report is exact also under the emulator.
    Command missing = Command::new_("no-such-program-here");
    missing.env("PATH", "/nonexistent-dir");
    auto m = missing.output();
    ASSERT_TRUE(m.is_err());
    EXPECT_EQ(m.error().kind(), core::io::error::ErrorKind::NotFound);
}

// Far more than a pipe holds to both streams, stderr first: the parent
// drains both while the child runs.
TEST_F(ChildTest, OutputOfLargeStreamsDoesNotDeadlock) {
    Command c = sh("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero");
    auto r = c.output();
    ASSERT_TRUE(r.is_ok());
    EXPECT_TRUE(r.value().status.success());
    EXPECT_EQ(r.value().stdout.len(), 1048576u);
    EXPECT_EQ(r.value().stderr.len(), 1048576u);
}

// Only what is piped is collected; stdin, piped too, is closed first so
// nothing waits on it.
TEST_F(ChildTest, WaitWithOutputCollectsWhatIsPiped) {
    struct Case {
        const char* name;
        bool out, err;
        const char* want_out;
        const char* want_err;
    } cases[] = {
        {"only stdout", true, false, "out\n", ""},
        {"only stderr", false, true, "", "err\n"},
        {"neither", false, false, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command c = sh("cat; echo out; echo err >&2");
        c.stdin(Stdio::piped());
        // The stream not collected goes nowhere, to keep the test's output clean.
        c.stdout(k.out ? Stdio::piped() : Stdio::null());
        c.stderr(k.err ? Stdio::piped() : Stdio::null());
        Child child = spawned(c);
        auto r = child.wait_with_output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_TRUE(r.value().status.success());
        EXPECT_EQ(text(r.value().stdout), k.want_out);
        EXPECT_EQ(text(r.value().stderr), k.want_err);
    }
}

TEST_F(ChildTest, WaitWithOutputReadErrorPanics) {
    Command t = Command::new_("true");
    Child child = spawned(t);
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    child.stdout_ = core::option::Some(vesk::process::ChildStdout(vesk::sys::fd::unix::FileDesc::from_raw_fd(dir)));
    auto r = kelm_test::catch_unwind([&] { (void)child.wait_with_output(); });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(panic_text(r.error()),
              "called `Result::unwrap()` on an `Err` value: Os { code: 21, kind: IsADirectory, message: \"Is a "
              "directory\" }");
    // The panic came before the wait.
    ASSERT_TRUE(child.wait().is_ok());
}

// status inherits what is unset and closes the pipe ends it made.
TEST_F(ChildTest, StatusRunsToTheEnd) {
    int before = open_fds();
    Command c = sh("exit 2");
    c.stdout(Stdio::piped());
    auto st = c.status();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "exit status: 2");
    EXPECT_EQ(open_fds(), before);
}

TEST(Output, DebugAndExitOk) {
    auto bytes = [](const char* s, size_t n) {
        return alloc::vec::Vec<u8>::to_vec(core::Slice<u8>{reinterpret_cast<const u8*>(s), n});
    };
    Output o{status(0x100), bytes("\xff\x01", 2), bytes("e\n", 2)};
    EXPECT_EQ(kelm_test::fmt<"{:?}">(o),
              "Output { status: ExitStatus(unix_wait_status(256)), stdout: [255, 1], stderr: \"e\\n\" }");
    auto err = static_cast<Output&&>(o).exit_ok();
    ASSERT_TRUE(err.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(err.error()), "process exited unsuccessfully: exit status: 1");

    Output fine{status(0), bytes("ok", 2), bytes("", 0)};
    auto ok = static_cast<Output&&>(fine).exit_ok();
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(text(ok.value().stdout), "ok");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(ok.value()),
              "Output { status: ExitStatus(unix_wait_status(0)), stdout: \"ok\", stderr: \"\" }");
}

}  // namespace

#pragma pop_macro("unix")
