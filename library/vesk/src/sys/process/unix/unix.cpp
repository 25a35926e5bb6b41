/*
 * Waits for, polls and signals one child process, and prints wait statuses as text. A child is
 * reached through its pidfd when there is one and through its pid otherwise. The first wait that
 * collects the child stores its status, and later calls answer from that store without asking the
 * kernel again. Signalling reads the same store, because a collected child's pid may already
 * belong to another process.
 */
#include <vesk/sys/process/unix/unix.hpp>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::sys::process::unix::unix {

namespace {
// Newer kernel headers than this C library's define it.
constexpr u32 PIDFD_SIGNAL_PROCESS_GROUP = 4;
}  // namespace

::core::Str signal_string(i32 signal) {
    // Cases by the headers' macros: a few numbers differ between
    // architectures, and a number without a name here stays unnamed.
    switch (signal) {
        // The names carry a leading space and parentheses so that they can follow the number
        // directly, as in "signal: 9 (SIGKILL)".
        case SIGHUP: return " (SIGHUP)";
        case SIGINT: return " (SIGINT)";
        case SIGQUIT: return " (SIGQUIT)";
        case SIGILL: return " (SIGILL)";
        case SIGTRAP: return " (SIGTRAP)";
        case SIGABRT: return " (SIGABRT)";
        case SIGBUS: return " (SIGBUS)";
        case SIGFPE: return " (SIGFPE)";
        case SIGKILL: return " (SIGKILL)";
        case SIGUSR1: return " (SIGUSR1)";
        case SIGSEGV: return " (SIGSEGV)";
        case SIGUSR2: return " (SIGUSR2)";
        case SIGPIPE: return " (SIGPIPE)";
        case SIGALRM: return " (SIGALRM)";
        case SIGTERM: return " (SIGTERM)";
        case SIGCHLD: return " (SIGCHLD)";
        case SIGCONT: return " (SIGCONT)";
        case SIGSTOP: return " (SIGSTOP)";
        case SIGTSTP: return " (SIGTSTP)";
        case SIGTTIN: return " (SIGTTIN)";
        case SIGTTOU: return " (SIGTTOU)";
        case SIGURG: return " (SIGURG)";
        case SIGXCPU: return " (SIGXCPU)";
        case SIGXFSZ: return " (SIGXFSZ)";
        case SIGVTALRM: return " (SIGVTALRM)";
        case SIGPROF: return " (SIGPROF)";
        case SIGWINCH: return " (SIGWINCH)";
        case SIGIO: return " (SIGIO)";
        case SIGPWR: return " (SIGPWR)";
        case SIGSYS: return " (SIGSYS)";
        // An empty text lets the caller print the bare number with no special case.
        default: return "";
    }
}

using ::core::option::None;
using ::core::option::Option;
using ::core::option::Some;
using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::pal::unix::linux::pidfd::PidFd;

// Ties the number declared in the class to the platform's macro, so a mismatch stops the build.
static_assert(SIGKILL == Process::SIGKILL_NUMBER);

Process::Process(i32 pid, i32 pidfd) : pid_(pid) {
    // A pidfd of -1 means there is none; the option then stays empty and each method takes its pid
    // branch. Any other value is owned from here on.
    if (pidfd != -1) pidfd_ = Option<PidFd>(PidFd::from_raw_fd(pidfd));
}

::vesk::io::Result<ExitStatus> Process::wait() {
    // A child can be collected only once; without this a second wait would fail with ECHILD or,
    // after pid reuse, could reach a different child.
    if (status_.is_some()) return *status_;
    if (pidfd_.is_some()) {
        auto r = pidfd_->waitid(WEXITED);
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        // Without WNOHANG the call blocks until the child has exited, so an empty answer breaks an
        // assumption and panics instead of being reported as an error.
        if (r.value().is_none()) {
            static constexpr char msg[] =
                "internal error: entered unreachable code: waitid with WEXITED should not return None";
            ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
        }
        status_ = Option<ExitStatus>(ExitStatus{*r.value()});
        return *status_;
    }
    int st = 0;
    // A signal handler may interrupt the blocking wait, so EINTR starts it again while every other
    // error goes to the caller.
    while (::waitpid(pid_, &st, 0) == -1) {
        if (errno != EINTR) return Err(Error::last_os_error());
    }
    status_ = Option<ExitStatus>(ExitStatus{st});
    return *status_;
}

::vesk::io::Result<Option<ExitStatus>> Process::try_wait() {
    if (status_.is_some()) return Option<ExitStatus>(*status_);
    if (pidfd_.is_some()) {
        auto r = pidfd_->waitid(WEXITED | WNOHANG);
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        // Nothing is stored while the child still runs, so the next call asks again.
        if (r.value().is_none()) return Option<ExitStatus>(None);
        status_ = Option<ExitStatus>(ExitStatus{*r.value()});
        return Option<ExitStatus>(*status_);
    }
    int st = 0;
    pid_t p = ::waitpid(pid_, &st, WNOHANG);
    if (p == -1) return Err(Error::last_os_error());
    // With WNOHANG, 0 means the child exists but has not changed state, which is neither an error
    // nor a status.
    if (p == 0) return Option<ExitStatus>(None);
    status_ = Option<ExitStatus>(ExitStatus{st});
    return Option<ExitStatus>(*status_);
}

::vesk::io::Result<::core::Unit> Process::signal_(i32 signal, bool group) {
    // Once the status is stored the pid may have been reused, so nothing is sent and the call
    // counts as a success. This covers only a child collected through this object.
    if (status_.is_some()) return ::core::Unit{};
    // The pidfd names the process itself, so pid reuse cannot misdirect the signal. The group form
    // needs a kernel that knows the flag; its error is returned, with no fallback to killpg.
    if (pidfd_.is_some()) return pidfd_->send_signal(signal, group ? PIDFD_SIGNAL_PROCESS_GROUP : 0);
    // killpg takes the child's pid as a process group id, so it reaches a group only if one with
    // that id exists, as when the child leads its own.
    int r = group ? ::killpg(pid_, signal) : ::kill(pid_, signal);
    if (r == -1) return Err(Error::last_os_error());
    return ::core::Unit{};
}

::vesk::io::Result<::core::Unit> Process::send_signal(i32 signal) { return signal_(signal, false); }
::vesk::io::Result<::core::Unit> Process::send_process_group_signal(i32 signal) { return signal_(signal, true); }

u32 current_id() { return static_cast<u32>(::getpid()); }
u32 parent_id() { return static_cast<u32>(::getppid()); }

}  // namespace vesk::sys::process::unix::unix

using ::core::fmt::Formatter;
using ::vesk::sys::process::unix::unix::signal_string;

bool core::fmt::Display<::vesk::sys::process::unix::unix::ExitStatus>::fmt(const void* value, Formatter& f) {
    const auto& st = *static_cast<const ::vesk::sys::process::unix::unix::ExitStatus*>(value);
    // A status fits one of these forms at most, and the tests run from exit to continue. In the
    // Linux encoding, raw 256 is exit status 1, and raw 139 is signal 11 plus the core flag 128.
    if (auto c = st.code(); c.is_some()) return f.write_fmt(::core::fmt::format_args<"exit status: {}">(*c));
    if (auto s = st.signal(); s.is_some()) {
        if (st.core_dumped())
            return f.write_fmt(::core::fmt::format_args<"signal: {}{} (core dumped)">(*s, signal_string(*s)));
        return f.write_fmt(::core::fmt::format_args<"signal: {}{}">(*s, signal_string(*s)));
    }
    if (auto s = st.stopped_signal(); s.is_some())
        return f.write_fmt(::core::fmt::format_args<"stopped (not terminated) by signal: {}{}">(*s, signal_string(*s)));
    if (st.continued()) return f.write_str("continued (WIFCONTINUED)");
    // Shows the raw number in decimal and then in hexadecimal, so 255 would appear as 255 0xff.
    return f.write_fmt(::core::fmt::format_args<"unrecognised wait status: {} {:#x}">(st.raw, st.raw));
}

bool core::fmt::Debug<::vesk::sys::process::unix::unix::ExitStatus>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_wait_status")
        .field(static_cast<const ::vesk::sys::process::unix::unix::ExitStatus*>(value)->raw)
        .finish();
}

// Uses the same tuple name as ExitStatus, so the type cannot be told from the printed text.
bool core::fmt::Debug<::vesk::sys::process::unix::unix::ExitStatusError>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_wait_status")
        .field(static_cast<const ::vesk::sys::process::unix::unix::ExitStatusError*>(value)->raw)
        .finish();
}

#pragma pop_macro("linux")
#pragma pop_macro("unix")
