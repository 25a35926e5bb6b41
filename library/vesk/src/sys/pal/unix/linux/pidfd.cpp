#include <vesk/sys/pal/unix/linux/pidfd.hpp>

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <core/panicking.hpp>

// Newer C libraries have it; absent here, the pid query has no fallback.
extern "C" int pidfd_getpid(int fd) __attribute__((weak));

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::sys::pal::unix::linux::pidfd {

using ::core::option::None;
using ::core::option::Option;
using ::core::option::Some;
using ::core::result::Err;
using ::vesk::io::Error;

namespace {
// The kernel's pidfd_info record as far as it is used here: the request
// mask, the pid and the exit status. Headers of this C library predate it.
constexpr unsigned long PIDFD_GET_INFO = 0xC040FF0BUL;
constexpr u64 PIDFD_INFO_PID = 1;
constexpr u64 PIDFD_INFO_EXIT = 8;
struct PidfdInfo {
    u64 mask;
    u8 pad0[8];
    u32 pid;
    u8 pad1[40];
    i32 exit_code;
};
static_assert(sizeof(PidfdInfo) == 64 && __builtin_offsetof(PidfdInfo, pid) == 16 &&
              __builtin_offsetof(PidfdInfo, exit_code) == 60);

int get_info(int fd, PidfdInfo* info, u64 mask) {
    memset(info, 0, sizeof *info);
    info->mask = mask;
    return ioctl(fd, PIDFD_GET_INFO, info);
}

#ifdef P_PIDFD
constexpr idtype_t ID_PIDFD = P_PIDFD;
#else
constexpr idtype_t ID_PIDFD = static_cast<idtype_t>(3);
#endif
}  // namespace

::vesk::io::Result<PidFd> PidFd::open(i32 pid) {
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd == -1) return Err(Error::last_os_error());
    return PidFd::from_raw_fd(static_cast<i32>(fd));
}

::vesk::io::Result<u32> PidFd::pid() const {
    PidfdInfo info;
    if (get_info(as_raw_fd(), &info, PIDFD_INFO_PID) == 0) return info.pid;
    int e = errno;
    if ((e == EINVAL || e == ENOTTY) && &pidfd_getpid != nullptr) {
        int p = pidfd_getpid(as_raw_fd());
        if (p == -1) return Err(Error::last_os_error());
        return static_cast<u32>(p);
    }
    return Err(Error::from_raw_os_error(e));
}

::vesk::io::Result<::core::Unit> PidFd::send_signal(i32 signal, u32 flags) const {
    if (syscall(SYS_pidfd_send_signal, as_raw_fd(), signal, nullptr, flags) == -1)
        return Err(Error::last_os_error());
    return ::core::Unit{};
}

::vesk::io::Result<Option<i32>> PidFd::waitid(i32 flags) const {
    siginfo_t si;
    memset(&si, 0, sizeof si);
    if (::waitid(ID_PIDFD, static_cast<id_t>(as_raw_fd()), &si, flags) == -1) {
        int e = errno;
        if (e == ECHILD) {
            // Reaped elsewhere: the descriptor may still know how it ended.
            // The kernel answers the request also for a process that has
            // not exited (or is no child at all), leaving the exit field
            // zero; only the returned mask says the field is real.
            PidfdInfo info;
            if (get_info(as_raw_fd(), &info, PIDFD_INFO_EXIT) == 0 && (info.mask & PIDFD_INFO_EXIT) != 0)
                return Option<i32>(Some(info.exit_code));
        }
        return Err(Error::from_raw_os_error(e));
    }
    if (si.si_pid == 0) return Option<i32>(None);
    i32 st = si.si_status;
    switch (si.si_code) {
        case CLD_EXITED: return Option<i32>(Some((st & 0xFF) << 8));
        case CLD_KILLED: return Option<i32>(Some(st));
        case CLD_DUMPED: return Option<i32>(Some(st | 0x80));
        case CLD_TRAPPED:
        case CLD_STOPPED: return Option<i32>(Some(((st & 0xFF) << 8) | 0x7F));
        case CLD_CONTINUED: return Option<i32>(Some(0xFFFF));
        default: {
            static constexpr char msg[] = "internal error: entered unreachable code: waitid() should only return the above codes";
            ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
        }
    }
}

::vesk::io::Result<i32> PidFd::wait() const {
    auto r = waitid(WEXITED);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    if (r.value().is_none()) {
        static constexpr char msg[] = "internal error: entered unreachable code: waitid with WEXITED should not return None";
        ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
    }
    return *r.value();
}

::vesk::io::Result<Option<i32>> PidFd::try_wait() const { return waitid(WEXITED | WNOHANG); }

}  // namespace vesk::sys::pal::unix::linux::pidfd

#pragma pop_macro("linux")
#pragma pop_macro("unix")
