// Unix-specific parts of processes: statuses from raw wait statuses,
// signals to children and their groups, the parent's id.
#pragma once

#include <vesk/process.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::process {

// Building statuses from raw wait statuses and reading their parts.
template <class T>
struct ExitStatusExt;

template <>
struct ExitStatusExt<::vesk::process::ExitStatus> {
    static ::vesk::process::ExitStatus from_raw(i32 raw) { return ::vesk::process::ExitStatus{{raw}}; }
};

template <>
struct ExitStatusExt<::vesk::process::ExitStatusError> {
    // Panics for 0: zero is success, not an error.
    static ::vesk::process::ExitStatusError from_raw(i32 raw);
};

// Signals to a child or its process group, through its process
// descriptor when it has one; once the child was reaped they succeed
// without sending anything.
template <class T>
struct ChildExt;

template <>
struct ChildExt<::vesk::process::Child> {
    static ::vesk::io::Result<::core::Unit> send_signal(::vesk::process::Child& c, i32 signal) {
        return c.handle.send_signal(signal);
    }
    static ::vesk::io::Result<::core::Unit> kill_process_group(::vesk::process::Child& c) {
        return c.handle.send_process_group_signal(::vesk::sys::process::unix::unix::Process::SIGKILL_NUMBER);
    }
    static ::vesk::io::Result<::core::Unit> send_process_group_signal(::vesk::process::Child& c, i32 signal) {
        return c.handle.send_process_group_signal(signal);
    }
};

// The parent process's id.
u32 parent_id();

}  // namespace vesk::os::unix::process

#pragma pop_macro("unix")
