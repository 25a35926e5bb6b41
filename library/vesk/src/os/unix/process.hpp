// Unix-specific parts of processes: statuses from raw wait statuses, the
// parent's id.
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

// The parent process's id.
u32 parent_id();

}  // namespace vesk::os::unix::process

#pragma pop_macro("unix")
