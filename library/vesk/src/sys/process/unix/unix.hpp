// How a child ended, as the raw wait status waitpid reports it.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/pal/unix/linux/pidfd.hpp>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::sys::process::unix::unix {

// The raw 32-bit wait status. Low seven bits 0: exited with code
// (st >> 8) & 0xFF; low seven bits neither 0 nor 0x7F: killed by that
// signal, core dumped when bit 0x80 is set; low byte 0x7F: stopped by
// signal (st >> 8) & 0xFF; exactly 0xFFFF: continued; anything else is
// unrecognised.
struct ExitStatus {
    i32 raw;

    bool success() const { return raw == 0; }
    bool exited() const { return (raw & 0x7F) == 0; }
    bool signaled() const { return (raw & 0x7F) != 0 && (raw & 0x7F) != 0x7F; }
    bool stopped() const { return (raw & 0xFF) == 0x7F; }
    bool continued() const { return raw == 0xFFFF; }

    ::core::option::Option<i32> code() const {
        if (!exited()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>((raw >> 8) & 0xFF));
    }
    ::core::option::Option<i32> signal() const {
        if (!signaled()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>(raw & 0x7F));
    }
    bool core_dumped() const { return signaled() && (raw & 0x80) != 0; }
    ::core::option::Option<i32> stopped_signal() const {
        if (!stopped()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>((raw >> 8) & 0xFF));
    }
};
static_assert(sizeof(ExitStatus) == 4);

// A wait status that is not success: never 0.
struct ExitStatusError {
    i32 raw;

    ExitStatus into_status() const { return ExitStatus{raw}; }
};
static_assert(sizeof(ExitStatusError) == 4);

// " (SIGNAME)" for the signals 1 to 31 that have a name here, else the
// empty text. Numbers come from the target's headers.
::core::Str signal_string(i32 signal);

// A started child: its id, the status once a wait collected it, and its
// process descriptor when one was made. Once a status is cached every wait
// returns it and every signal request succeeds without sending anything:
// the id may already name another process.
class Process {
public:
    Process(i32 pid, i32 pidfd);
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;

    i32 id() const { return pid_; }
    const ::core::option::Option<ExitStatus>& status() const { return status_; }
    bool has_pidfd() const { return pidfd_.is_some(); }
    const ::vesk::sys::pal::unix::linux::pidfd::PidFd& pidfd() const { return *pidfd_; }
    // Moves the descriptor out; precondition: has_pidfd().
    ::vesk::sys::pal::unix::linux::pidfd::PidFd take_pidfd() { return pidfd_.take_value(); }

    // Blocking: through the descriptor (EINTR returned), else waitpid
    // repeated on EINTR.
    ::vesk::io::Result<ExitStatus> wait();
    // Non-blocking; absent while the child runs.
    ::vesk::io::Result<::core::option::Option<ExitStatus>> try_wait();
    // `signal` to the child, or to its process group.
    ::vesk::io::Result<::core::Unit> send_signal(i32 signal);
    ::vesk::io::Result<::core::Unit> send_process_group_signal(i32 signal);
    ::vesk::io::Result<::core::Unit> kill() { return send_signal(SIGKILL_NUMBER); }

    static constexpr i32 SIGKILL_NUMBER = 9;

private:
    ::vesk::io::Result<::core::Unit> signal_(i32 signal, bool group);

    i32 pid_;
    ::core::option::Option<ExitStatus> status_;
    ::core::option::Option<::vesk::sys::pal::unix::linux::pidfd::PidFd> pidfd_;
};

// getpid and getppid.
u32 current_id();
u32 parent_id();

}  // namespace vesk::sys::process::unix::unix

KELM_FMT_FORM(core::fmt::Display, ::vesk::sys::process::unix::unix::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::unix::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::unix::ExitStatusError);

#pragma pop_macro("linux")
#pragma pop_macro("unix")
