/*
 * Starts a child by one of two roads. spawn_child first tries spawn_road, which hands the plan to
 * the C library's spawn functions and answers None when they cannot carry it out. fork_road then
 * forks, and its child reports a failed start over a socket pair. What is learned about process
 * descriptors is kept in PIDFD_SPAWN_SUPPORT for later spawns, and both roads hold the environment
 * lock for reading while the child is made.
 */
#include <vesk/sys/process/unix/unix/spawn.hpp>

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <vesk/panicking/panic_count.hpp>
#include <vesk/sys/env/unix.hpp>
#include <vesk/sys/pal/unix/abort.hpp>
#include <vesk/sys/pal/unix/conf.hpp>
#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/linux/pidfd.hpp>
#include <vesk/sys/process/unix/unix/exec_report.hpp>
#include <vesk/sys/process/unix/unix/pidfd_pass.hpp>

extern "C" char** environ;

// Present only in newer C libraries; a missing one closes the road that
// needs it.
extern "C" int pidfd_spawnp(int* pidfd, const char* file, const posix_spawn_file_actions_t* facts,
                            const posix_spawnattr_t* attrp, char* const argv[], char* const envp[])
    __attribute__((weak));
extern "C" int posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t* facts, const char* path)
    __attribute__((weak));
extern "C" int posix_spawn_file_actions_addchdir(posix_spawn_file_actions_t* facts, const char* path)
    __attribute__((weak));

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::sys::process::unix::unix::spawn {

using ::core::option::None;
using ::core::option::Option;
using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::env::unix::ENVIRONMENT_RWLOCK;
using ::vesk::sys::pal::unix::linux::pidfd::PidFd;
using do_exec::ExecPlan;

std::atomic<u8> PIDFD_SPAWN_SUPPORT{0};

namespace {

// Relaxed order is enough: the value publishes no other data, and threads that probe at the same
// time each work from a descriptor of their own.
PidfdSupport support() { return static_cast<PidfdSupport>(PIDFD_SPAWN_SUPPORT.load(std::memory_order_relaxed)); }
void set_support(PidfdSupport s) { PIDFD_SPAWN_SUPPORT.store(static_cast<u8>(s), std::memory_order_relaxed); }

bool has_slash(const char* s) {
    for (; *s != 0; s++)
        if (*s == '/') return true;
    return false;
}

// GoOn does not promise a descriptor, only that the spawn road may continue. NotPossible means
// that descriptors exist here but this road cannot deliver one.
enum class Probe { GoOn, NotPossible };

// Finds out once whether pidfd_spawnp works here. EMFILE is this spawn's
// failure, not a verdict, so it is not stored.
::vesk::io::Result<Probe> probe_pidfd_support() {
    long fd = syscall(SYS_pidfd_open, static_cast<long>(getpid()), 0L);
    if (fd == -1) {
        if (errno == EMFILE) return Err(Error::last_os_error());
        // Without pidfd_open a forked child could not get a descriptor either, so nothing is
        // gained by forking: the plain spawn goes on and the child has none.
        set_support(PidfdSupport::Unsupported);
        return Probe::GoOn;
    }
    PidFd own = PidFd::from_raw_fd(static_cast<i32>(fd));
    // A weak function that the C library does not define has a null address, and calling it would
    // crash.
    if (&pidfd_spawnp == nullptr) {
        set_support(PidfdSupport::ForkForPidfd);
        return Probe::NotPossible;
    }
    // Reading the id back is part of the probe because pidfd_spawnp hands over only a descriptor,
    // and spawn_road has to get the child's id from it.
    auto pid = own.pid();
    if (pid.is_err()) {
        set_support(PidfdSupport::ForkForPidfd);
        return Probe::NotPossible;
    }
    u32 me = static_cast<u32>(getpid());
    if (pid.value() != me) {
        static constexpr char msg[] = "sanity check";
        ::core::panicking::assert_failed(::core::panicking::AssertionKind::Equal, pid.value(), me,
                                         Option<::core::fmt::Arguments>(::core::fmt::static_text(msg)), KELM_HERE());
    }
    set_support(PidfdSupport::SpawnReturnsPidfd);
    return Probe::GoOn;
}

// The attributes and file actions, destroyed on every way out (also when a
// panic unwinds).
struct SpawnState {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    // Each flag is set only after its init succeeded, so a failure between the two destroys the
    // attributes and leaves the uninitialised actions alone.
    bool has_attr = false;
    bool has_actions = false;
    ~SpawnState() {
        if (has_actions) posix_spawn_file_actions_destroy(&actions);
        if (has_attr) posix_spawnattr_destroy(&attr);
    }
};

// Shared hold of the environment lock released also by an unwind.
struct ReadHold {
    ReadHold() { ENVIRONMENT_RWLOCK.lock.read(); }
    ReadHold(const ReadHold&) = delete;
    ~ReadHold() { ENVIRONMENT_RWLOCK.lock.read_unlock(); }
};

}  // namespace

// None asks the caller to fork instead, while a present error is final and no fork follows it. No
// child exists when None is returned, so one request cannot start two.
Option<::vesk::io::Result<Process>> spawn_road(const ExecPlan& plan, const child_io::ChildPipes& ends) {
    using R = ::vesk::io::Result<Process>;
    if (plan.uid.is_some() || plan.gid.is_some()) return None;
    // A name with a slash is not searched for in PATH. With a changed PATH, "ls" therefore goes to
    // the fork road while "/bin/ls" may stay here.
    if (plan.env_path_differs && !has_slash(plan.program)) return None;
    // The spawn attributes and file actions have no way to run callbacks, set supplementary groups
    // or change the root.
    if (plan.hooks_len != 0 || plan.has_groups || plan.chroot != nullptr) return None;
    if (plan.create_pidfd) {
        if (support() == PidfdSupport::Unprobed) {
            auto p = probe_pidfd_support();
            if (p.is_err()) return Option<R>(R(Err(static_cast<Error&&>(p.error()))));
            if (p.value() == Probe::NotPossible) return None;
        } else if (support() == PidfdSupport::ForkForPidfd) {
            return None;
        }
    }
    // The C library's own fork+exec in posix_spawn is sound from here on.
    auto v = ::vesk::sys::pal::unix::conf::glibc_version();
    // An unknown version is refused too. For example, 2.23 is turned away, while 2.24 and 3.0
    // pass.
    if (v.is_none() || v->major < 2 || (v->major == 2 && v->minor < 24)) return None;
    // Both names are weak, so the pointer is null when neither exists; that matters only to a plan
    // that sets a directory.
    auto addchdir = posix_spawn_file_actions_addchdir_np != nullptr ? posix_spawn_file_actions_addchdir_np
                                                                    : posix_spawn_file_actions_addchdir;
    if (plan.cwd != nullptr && addchdir == nullptr) return None;

    SpawnState st;
    // The posix_spawn family returns the error number instead of setting errno, so r is what gets
    // wrapped. The sigset calls below do use errno.
    int r = posix_spawnattr_init(&st.attr);
    if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
    st.has_attr = true;
    r = posix_spawn_file_actions_init(&st.actions);
    if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
    st.has_actions = true;
    for (int i = 0; i < 3; i++) {
        const child_io::ChildStreamEnd& e = ends.at(static_cast<usize>(i));
        if (e.kind() == child_io::EndKind::Inherit) continue;
        r = posix_spawn_file_actions_adddup2(&st.actions, e.fd(), i);
        if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
    }
    if (plan.cwd != nullptr) {
        // File actions run before the exec, so a relative program path is resolved against the new
        // directory, as it is after the chdir in do_exec.
        r = addchdir(&st.actions, plan.cwd);
        if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
    }
    // An attribute counts only when its flag is set, so the flags are gathered beside the values
    // and stored once at the end.
    short flags = 0;
    if (plan.pgroup.is_some()) {
        // A group of 0 puts the child in a new group numbered by its own id.
        r = posix_spawnattr_setpgroup(&st.attr, *plan.pgroup);
        if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // An ignored signal stays ignored across exec, so SIGPIPE must be put back to its default
    // explicitly.
    if (!::vesk::sys::pal::unix::SIGPIPE_POLICY_CHOSEN) {
        sigset_t set;
        if (sigemptyset(&set) == -1 || sigaddset(&set, SIGPIPE) == -1)
            return Option<R>(R(Err(Error::last_os_error())));
        r = posix_spawnattr_setsigdefault(&st.attr, &set);
        if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    if (plan.new_session) flags |= POSIX_SPAWN_SETSID;
    r = posix_spawnattr_setflags(&st.attr, flags);
    if (r != 0) return Option<R>(R(Err(Error::from_raw_os_error(r))));

    bool fork_instead = false;
    Option<R> result;
    {
        // environ is read and used within this hold, so a writer that takes the lock cannot change
        // the array during the spawn. The block ends before None is returned, since fork_road
        // takes the lock again.
        ReadHold hold;
        char* const* envp = plan.envp != nullptr ? plan.envp : environ;
        if (plan.create_pidfd && support() == PidfdSupport::SpawnReturnsPidfd) {
            int pidfd = -1;
            r = pidfd_spawnp(&pidfd, plan.program, &st.actions, &st.attr, plan.argv, envp);
            if (r == 0) {
                PidFd fd = PidFd::from_raw_fd(pidfd);
                auto pid = fd.pid();
                if (pid.is_ok()) {
                    result = Option<R>(R(Process(static_cast<i32>(pid.value()), fd.into_inner().into_raw_fd())));
                } else {
                    // A child that cannot be named by its id must not be
                    // left running unowned: end and reap it through the
                    // descriptor before reporting.
                    (void)fd.kill();
                    (void)fd.wait();
                    static constexpr char msg[] = "pidfd_spawnp succeeded but the child's PID could not be obtained";
                    result = Option<R>(R(Err(Error::new_str(pid.error().kind(), ::core::Str(msg, sizeof(msg) - 1)))));
                }
            } else if (r == ENOSYS) {
                // The library has the function but the system cannot carry it out. The stored
                // verdict sends later requests for a descriptor straight to the fork road.
                set_support(PidfdSupport::ForkForPidfd);
                fork_instead = true;
            } else {
                result = Option<R>(R(Err(Error::from_raw_os_error(r))));
            }
        } else {
            pid_t pid = 0;
            r = posix_spawnp(&pid, plan.program, &st.actions, &st.attr, plan.argv, envp);
            if (r != 0)
                result = Option<R>(R(Err(Error::from_raw_os_error(r))));
            else
                result = Option<R>(R(Process(pid, -1)));
        }
    }
    if (fork_instead) return None;
    return result;
}

namespace {

// The forked child: never returns.
[[noreturn]] void child_after_fork(const ExecPlan& plan, child_io::ChildPipes& ends, int parent_sock,
                                   int child_sock) {
    // Only this thread exists now: a panic from here on (in a callback, say)
    // must abort instead of unwinding into the parent's frames.
    ::vesk::panicking::panic_count::GLOBAL_PANIC_COUNT.fetch_or(::vesk::panicking::panic_count::ABORT_ON_PANIC_BIT,
                                                                std::memory_order_relaxed);
    close(parent_sock);
    // This has to come before do_exec, which does not return on success; the parent waits for this
    // packet first.
    if (plan.create_pidfd) pidfd_pass::send_pidfd(child_sock);
    Error err = do_exec::do_exec(plan, ends);
    auto code = err.raw_os_error();
    u8 rec[exec_report::RECORD_LEN];
    // The record holds only a number, so an error without one, such as a callback may return,
    // becomes EINVAL. ENOENT, which is 2, is sent as the bytes 0, 0, 0, 2 and then the tag.
    exec_report::encode(static_cast<u32>(code.is_some() ? *code : EINVAL), rec);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed in both processes.
    if (write(child_sock, rec, sizeof rec) != -1) _exit(1);
    ::vesk::sys::pal::unix::fatal("assertion failed: output.write(&bytes).is_ok()");
}

// Waits for a child whose start failed; the status channel is useless
// without that wait succeeding.
void reap_failed(Process& p) {
    // The caller gets an error and no Process to wait on, so the child is collected here or it
    // would stay a zombie.
    if (p.wait().is_err()) {
        static constexpr char msg[] = "wait() should either return Ok or panic";
        ::core::panicking::panic(msg, KELM_HERE());
    }
}

struct SocketPair {
    int fds[2] = {-1, -1};
    ~SocketPair() {
        if (fds[0] != -1) close(fds[0]);
        if (fds[1] != -1) close(fds[1]);
    }
};

}  // namespace

::vesk::io::Result<Process> fork_road(const ExecPlan& plan, child_io::ChildPipes& ends) {
    SocketPair sp;
    // Packets keep the descriptor message and the error record apart, where a byte stream could
    // join them. Close-on-exec lets a successful exec drop the child's end without any code
    // running.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sp.fds) == -1) return Err(Error::last_os_error());
    ENVIRONMENT_RWLOCK.lock.read();
    pid_t pid = fork();
    if (pid == -1) {
        // The error is taken before the unlock, which might change errno.
        Error e = Error::last_os_error();
        ENVIRONMENT_RWLOCK.lock.read_unlock();
        return Err(static_cast<Error&&>(e));
    }
    // The child keeps its copy of the read hold: it never returns here.
    if (pid == 0) child_after_fork(plan, ends, sp.fds[0], sp.fds[1]);
    ENVIRONMENT_RWLOCK.lock.read_unlock();
    // While the parent held its own copy of the child's end, the recv below would never see end of
    // file after a successful exec and would block.
    close(sp.fds[1]);
    // The -1 keeps the destructor from closing the number again after another thread may have been
    // given it.
    sp.fds[1] = -1;

    // The same create_pidfd test guards the send in the child. If the two disagreed, one read
    // would take the packet meant for the other.
    int pidfd = plan.create_pidfd ? pidfd_pass::recv_pidfd(sp.fds[0]) : -1;
    Process p(pid, pidfd < 0 ? -1 : pidfd);

    u8 buf[exec_report::RECORD_LEN] = {};
    ssize_t n;
    do {
        n = recv(sp.fds[0], buf, sizeof buf, 0);
    } while (n == -1 && errno == EINTR);
    // A child killed before its exec also ends the channel this way and is returned as started;
    // its wait status then tells what happened.
    if (n == 0) return static_cast<Process&&>(p);
    if (n == -1) {
        Error e = Error::last_os_error();
        reap_failed(p);
        ::core::panicking::panic_fmt(::core::fmt::format_args<"the CLOEXEC pipe failed: {:?}">(e), KELM_HERE());
    }
    if (n == static_cast<ssize_t>(exec_report::RECORD_LEN)) {
        if (!exec_report::has_tag(buf)) {
            u8 tag[4] = {buf[4], buf[5], buf[6], buf[7]};
            ::core::panicking::assert_failed(
                ::core::panicking::AssertionKind::Equal, exec_report::TAG, tag,
                Option<::core::fmt::Arguments>(::core::fmt::format_args<"Validation on the CLOEXEC pipe failed: {:?}">(buf)),
                KELM_HERE());
        }
        // The child exits right after writing its record, so this wait is short.
        reap_failed(p);
        return Err(Error::from_raw_os_error(exec_report::error_number(buf)));
    }
    // What remains is a packet of 1 to 7 bytes, which encode never produces.
    reap_failed(p);
    static constexpr char msg[] = "short read on the CLOEXEC pipe";
    ::core::panicking::panic(msg, KELM_HERE());
}

::vesk::io::Result<Process> spawn_child(const ExecPlan& plan, child_io::ChildPipes& ends) {
    // spawn_road takes the ends as const, so after None they are still open for fork_road to
    // install.
    auto r = spawn_road(plan, ends);
    if (r.is_some()) return static_cast<::vesk::io::Result<Process>&&>(*r);
    return fork_road(plan, ends);
}

}  // namespace vesk::sys::process::unix::unix::spawn

#pragma pop_macro("linux")
#pragma pop_macro("unix")
