#include <vesk/sys/process/unix/unix/spawn.hpp>

#include <errno.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <fmt_text.hpp>
#include <saved_fd.hpp>
#include <gtest/gtest.h>

#pragma push_macro("unix")
#undef unix

namespace {

namespace up = vesk::sys::process::unix::unix;
using up::Process;
using up::child_io::ChildPipes;
using up::child_io::Setting;
using up::child_io::SettingKind;
using up::do_exec::ExecPlan;

constexpr Setting INHERIT{SettingKind::Inherit, -1};
constexpr Setting PIPE{SettingKind::MakePipe, -1};

// Argument vectors live in static storage: the plan only points at them.
char* const SH_OUT_ERR[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                            const_cast<char*>("echo out; echo err >&2"), nullptr};
char* const SH_ECHO_INPUT[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                               const_cast<char*>("read x; echo \"got $x\""), nullptr};
char* const SLEEP[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
char* const MISSING[] = {const_cast<char*>("no-such-program-here"), nullptr};
char* const TRUE_[] = {const_cast<char*>("true"), nullptr};

ExecPlan plan_for(char* const* argv) {
    ExecPlan p;
    p.program = argv[0];
    p.argv = argv;
    return p;
}

// A plan that the spawn road refuses: its PATH differs and the program has
// no '/'. The environment itself is inherited, so the search still works.
ExecPlan fork_plan(char* const* argv) {
    ExecPlan p = plan_for(argv);
    p.env_path_differs = true;
    return p;
}

std::string read_all(vesk::sys::fd::unix::FileDesc& fd) {
    alloc::vec::Vec<u8> v;
    auto r = fd.read_to_end(v);
    EXPECT_TRUE(r.is_ok());
    return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len());
}

i32 os_error(const vesk::io::Error& e) { return e.raw_os_error().is_some() ? *e.raw_os_error() : -1; }

// Every test must leave no child behind: after its waits the process has
// no unreaped children at all.
class Spawn : public ::testing::Test {
protected:
    void TearDown() override {
        int st;
        EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1) << "a child was left unreaped";
        EXPECT_EQ(errno, ECHILD);
    }
};

using Road = vesk::io::Result<Process> (*)(const ExecPlan&, ChildPipes&);
vesk::io::Result<Process> by_spawn_road(const ExecPlan& p, ChildPipes& ends) {
    auto r = up::spawn::spawn_road(p, ends);
    if (r.is_none()) {
        ADD_FAILURE() << "the spawn road refused the plan";
        abort();
    }
    return static_cast<vesk::io::Result<Process>&&>(*r);
}
struct RoadCase {
    const char* name;
    Road road;
};
const RoadCase ROADS[] = {{"spawn road", &by_spawn_road}, {"fork road", &up::spawn::fork_road}};

// The fork road reports the failed exec itself. (The spawn road leaves it
// to the C library, which under the emulator runs the exec in a child that
// exits 127; that road is checked on the host only.)
TEST_F(Spawn, MissingProgramIsNotFound) {
    for (const RoadCase& road : ROADS) {
        SCOPED_TRACE(road.name);
#ifdef __powerpc64__
        if (road.road == &by_spawn_road) continue;
#endif
        auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
        ASSERT_TRUE(io.is_ok());
        auto r = road.road(plan_for(MISSING), io.value().child);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "No such file or directory (os error 2)");
        EXPECT_EQ(r.error().kind(), core::io::error::ErrorKind::NotFound);
    }
}

// A plan without a working PATH search still finds programs with the
// inherited environment, and the spawn road is refused for it.
TEST_F(Spawn, ChangedPathClosesTheSpawnRoad) {
    auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
    ASSERT_TRUE(io.is_ok());
    EXPECT_TRUE(up::spawn::spawn_road(fork_plan(TRUE_), io.value().child).is_none());
    ExecPlan with_slash = fork_plan(TRUE_);
    with_slash.program = "/bin/true";
    auto r = up::spawn::spawn_road(with_slash, io.value().child);
    ASSERT_TRUE(r.is_some());
    ASSERT_TRUE(r->is_ok());
    auto st = r->value().wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_TRUE(st.value().success());
}

// A callback's error without an OS number travels as EINVAL.
TEST_F(Spawn, HookErrorWithoutOsNumberIsEinval) {
    static const vesk::io::error::StaticErrorMessage NOPE = KELM_IO_CONST_ERROR(Other, "nope");
    ExecPlan p = plan_for(TRUE_);
    p.hooks_len = 1;
    p.run_hook = [](void*, usize) -> vesk::io::Result<core::Unit> {
        return core::result::Err(vesk::io::Error::from_static(&NOPE));
    };
    auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
    ASSERT_TRUE(io.is_ok());
    EXPECT_TRUE(up::spawn::spawn_road(p, io.value().child).is_none());
    auto r = up::spawn::spawn_child(p, io.value().child);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(os_error(r.error()), EINVAL);
}

using kelm_test::SavedFd;

// The child's stdout is the parent's descriptor 2 and its stderr the
// parent's descriptor 1: both are copied away from 0-2 before either is
// installed, so the second install does not see the first one's result.
TEST_F(Spawn, SwappedStandardDescriptors) {
    for (const RoadCase& road : ROADS) {
        SCOPED_TRACE(road.name);
        int a[2], b[2];
        ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
        vesk::io::Result<Process> r = core::result::Err(vesk::io::Error::from_raw_os_error(0));
        {
            SavedFd s1(1), s2(2);
            dup2(a[1], 1);
            dup2(b[1], 2);
            auto io = up::child_io::setup_io(INHERIT, Setting{SettingKind::StaticFd, 2},
                                             Setting{SettingKind::StaticFd, 1});
            ASSERT_TRUE(io.is_ok());
            ExecPlan p = plan_for(SH_OUT_ERR);
            r = road.road(p, io.value().child);
        }
        close(a[1]);
        close(b[1]);
        ASSERT_TRUE(r.is_ok());
        auto to_fd1 = vesk::sys::fd::unix::FileDesc::from_raw_fd(a[0]);
        auto to_fd2 = vesk::sys::fd::unix::FileDesc::from_raw_fd(b[0]);
        EXPECT_EQ(read_all(to_fd1), "err\n");
        EXPECT_EQ(read_all(to_fd2), "out\n");
        auto st = r.value().wait();
        ASSERT_TRUE(st.is_ok());
        EXPECT_TRUE(st.value().success());
    }
}

// With descriptor 0 closed, the pipe made for the child's stdin lands on 0
// itself; installing it must still drop its close-on-exec flag or the new
// program starts without input.
TEST_F(Spawn, StreamAlreadyOnItsNumberSurvivesExec) {
    // A child without input closes the pipe: the write then fails instead
    // of ending the test.
    signal(SIGPIPE, SIG_IGN);
    for (const RoadCase& road : ROADS) {
        SCOPED_TRACE(road.name);
        vesk::io::Result<Process> r = core::result::Err(vesk::io::Error::from_raw_os_error(0));
        core::option::Option<up::child_io::SetupIo> io;
        {
            SavedFd s0(0);
            close(0);
            auto made = up::child_io::setup_io(PIPE, PIPE, INHERIT);
            ASSERT_TRUE(made.is_ok());
            io = core::option::Some(static_cast<up::child_io::SetupIo&&>(made.value()));
            ASSERT_EQ(io->child.stdin_.fd(), 0) << "the case needs the child's end on its own number";
            r = road.road(plan_for(SH_ECHO_INPUT), io->child);
            io->child.close_owned();
        }
        ASSERT_TRUE(r.is_ok());
        auto& in = *io->parent.stdin_;
        EXPECT_TRUE(in.write(core::Slice<u8>{reinterpret_cast<const u8*>("hi\n"), 3}).is_ok());
        io->parent.stdin_.reset();
        EXPECT_EQ(read_all(*io->parent.stdout_), "got hi\n");
        auto st = r.value().wait();
        ASSERT_TRUE(st.is_ok());
        EXPECT_TRUE(st.value().success());
    }
}

// The verdict this system should reach: the kernel's pidfd_open decides
// whether there are descriptors at all, and pidfd_spawnp (absent before
// this C library's version 2.39) whether the spawn road can return one.
up::spawn::PidfdSupport expected_support() {
    long fd = syscall(SYS_pidfd_open, static_cast<long>(getpid()), 0L);
    if (fd == -1) return up::spawn::PidfdSupport::Unsupported;
    close(static_cast<int>(fd));
    unsigned major = 0, minor = 0;
    sscanf(gnu_get_libc_version(), "%u.%u", &major, &minor);
    bool has_pidfd_spawnp = major > 2 || (major == 2 && minor >= 39);
    return has_pidfd_spawnp ? up::spawn::PidfdSupport::SpawnReturnsPidfd : up::spawn::PidfdSupport::ForkForPidfd;
}

TEST_F(Spawn, PidfdProbeAndKillThroughTheDescriptor) {
    ASSERT_EQ(up::spawn::PIDFD_SPAWN_SUPPORT.load(), 0) << "nothing probed before the first pidfd spawn";
    ExecPlan p = plan_for(SLEEP);
    p.create_pidfd = true;
    auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
    ASSERT_TRUE(io.is_ok());
    auto r = up::spawn::spawn_child(p, io.value().child);
    ASSERT_TRUE(r.is_ok());
    up::spawn::PidfdSupport want = expected_support();
    EXPECT_EQ(up::spawn::PIDFD_SPAWN_SUPPORT.load(), static_cast<u8>(want));
    Process& child = r.value();
    ASSERT_EQ(child.has_pidfd(), want != up::spawn::PidfdSupport::Unsupported);
    if (child.has_pidfd()) {
        auto pid = child.pidfd().pid();
        if (pid.is_ok()) EXPECT_EQ(pid.value(), static_cast<u32>(child.id()));
    }
    auto none = child.try_wait();
    ASSERT_TRUE(none.is_ok());
    EXPECT_TRUE(none.value().is_none());
    ASSERT_TRUE(child.kill().is_ok());
    auto st = child.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 9 (SIGKILL)");
    // Collected once: the same status again, and signals are not sent to
    // an id that may belong to another process by now.
    auto again = child.wait();
    ASSERT_TRUE(again.is_ok());
    EXPECT_EQ(again.value().raw, st.value().raw);
    EXPECT_TRUE(child.kill().is_ok());
}

// Without a descriptor the plain calls do the same.
TEST_F(Spawn, WaitAndKillByProcessId) {
    auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
    ASSERT_TRUE(io.is_ok());
    auto r = up::spawn::spawn_child(plan_for(SLEEP), io.value().child);
    ASSERT_TRUE(r.is_ok());
    Process& child = r.value();
    ASSERT_FALSE(child.has_pidfd());
    auto none = child.try_wait();
    ASSERT_TRUE(none.is_ok());
    EXPECT_TRUE(none.value().is_none());
    ASSERT_TRUE(child.send_signal(SIGTERM).is_ok());
    auto st = child.wait();
    ASSERT_TRUE(st.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{}">(st.value()), "signal: 15 (SIGTERM)");
    auto cached = child.try_wait();
    ASSERT_TRUE(cached.is_ok() && cached.value().is_some());
    EXPECT_EQ(cached.value()->raw, SIGTERM);
    EXPECT_TRUE(child.kill().is_ok());
}

// Dropping supplementary groups is refused (EPERM) to a process that may
// not change groups. That is ignored only when the user stays the same: a
// child that may still change user must not keep the old user's groups.
// As root, a forked helper gives up only the right to change groups.
TEST_F(Spawn, RefusedGroupDropOnlyIgnoredForTheSameUser) {
    if (getuid() != 0) {
        ExecPlan same = plan_for(TRUE_);
        same.uid = core::option::Some(static_cast<u32>(getuid()));
        auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
        ASSERT_TRUE(io.is_ok());
        auto r = up::spawn::spawn_child(same, io.value().child);
        ASSERT_TRUE(r.is_ok());
        ASSERT_TRUE(r.value().wait().is_ok());
        return;
    }
    pid_t helper = fork();
    ASSERT_NE(helper, -1);
    if (helper == 0) {
        struct __user_cap_header_struct h = {_LINUX_CAPABILITY_VERSION_3, 0};
        struct __user_cap_data_struct d[2] = {};
        if (syscall(SYS_capget, &h, d) != 0) _exit(10);
        d[0].effective &= ~(1u << CAP_SETGID);
        d[0].permitted &= ~(1u << CAP_SETGID);
        if (syscall(SYS_capset, &h, d) != 0) _exit(10);
        if (setgroups(0, nullptr) != -1 || errno != EPERM) _exit(11);
        auto io = up::child_io::setup_io(INHERIT, INHERIT, INHERIT);
        if (io.is_err()) _exit(11);
        ExecPlan same = plan_for(TRUE_);
        same.uid = core::option::Some(static_cast<u32>(0));
        auto r = up::spawn::spawn_child(same, io.value().child);
        if (r.is_err()) _exit(12);
        auto st = r.value().wait();
        if (st.is_err() || !st.value().success()) _exit(13);
        // setuid to another user would succeed here; the refused group
        // drop must stop the spawn before it.
        ExecPlan other = plan_for(TRUE_);
        other.uid = core::option::Some(static_cast<u32>(65534));
        auto bad = up::spawn::spawn_child(other, io.value().child);
        if (bad.is_ok()) {
            (void)bad.value().wait();
            _exit(14);
        }
        if (os_error(bad.error()) != EPERM) _exit(15);
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(helper, &st, 0), helper);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 10) GTEST_SKIP() << "capabilities cannot be changed here";
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace

#pragma pop_macro("unix")
