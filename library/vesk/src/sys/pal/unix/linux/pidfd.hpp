// A Linux process descriptor: names one process for as long as it is open,
// even after that process ended and its id was reused.
#pragma once

#include <core/option.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/fd/owned.hpp>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::sys::pal::unix::linux::pidfd {

class PidFd {
    ::vesk::os::fd::owned::OwnedFd fd_;

public:
    explicit PidFd(::vesk::os::fd::owned::OwnedFd fd) : fd_(static_cast<::vesk::os::fd::owned::OwnedFd&&>(fd)) {}
    // Takes ownership of `fd`; -1 panics "fd != -1".
    static PidFd from_raw_fd(i32 fd) { return PidFd(::vesk::os::fd::owned::OwnedFd::from_raw_fd(fd)); }
    // pidfd_open(pid, 0): a close-on-exec descriptor of an existing process.
    static ::vesk::io::Result<PidFd> open(i32 pid);

    i32 as_raw_fd() const { return fd_.as_raw_fd(); }
    ::vesk::os::fd::owned::OwnedFd into_inner() { return static_cast<::vesk::os::fd::owned::OwnedFd&&>(fd_); }

    // The process id through PIDFD_GET_INFO, falling back to the C
    // library's pidfd_getpid when the kernel rejects the request.
    ::vesk::io::Result<u32> pid() const;

    // SIGKILL through pidfd_send_signal; nothing is retried.
    ::vesk::io::Result<::core::Unit> kill() const { return send_signal(9, 0); }
    // pidfd_send_signal(fd, signal, null, flags).
    ::vesk::io::Result<::core::Unit> send_signal(i32 signal, u32 flags) const;

    // waitid(P_PIDFD) with `flags` (WEXITED, optionally WNOHANG): absent
    // when nothing is to be reported yet, else the status in the encoding
    // of waitpid. A child already reaped elsewhere (ECHILD) is answered
    // from the exit code the descriptor keeps, when the kernel has one.
    ::vesk::io::Result<::core::option::Option<i32>> waitid(i32 flags) const;

    // waitid(WEXITED) and waitid(WEXITED | WNOHANG).
    ::vesk::io::Result<i32> wait() const;
    ::vesk::io::Result<::core::option::Option<i32>> try_wait() const;
};
static_assert(sizeof(PidFd) == 4);

}  // namespace vesk::sys::pal::unix::linux::pidfd

#pragma pop_macro("linux")
#pragma pop_macro("unix")
