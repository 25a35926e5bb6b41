// Starting a described command: its environment array, its three streams
// and the plan the child runs from; and replacing the calling process
// with it.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <vesk/io/error.hpp>
#include <vesk/sys/process/unix/common.hpp>
#include <vesk/sys/process/unix/unix.hpp>
#include <vesk/sys/process/unix/unix/child_io.hpp>

namespace vesk::sys::process::unix::unix::start {

struct Spawned {
    Process process;
    child_io::StdioPipes pipes;
};

// A NUL in any text of the command fails with InvalidInput before anything
// is made. Unset streams take `default_` (stdin takes "/dev/null" instead
// when `needs_stdin` is false); `default_` is destroyed on return.
::vesk::io::Result<Spawned> spawn(::vesk::sys::process::unix::common::Command& cmd,
                                  ::vesk::sys::process::unix::common::Stdio default_, bool needs_stdin);

// Replaces the calling process; returns only the failure, with `environ`
// as it was.
::vesk::io::Error exec(::vesk::sys::process::unix::common::Command& cmd);

}  // namespace vesk::sys::process::unix::unix::start

#pragma pop_macro("unix")
