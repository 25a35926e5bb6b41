// Starting a child from a ready plan: through posix_spawnp (or pidfd_spawnp
// when a process descriptor is wanted) when nothing in the plan needs code
// in the child, else through fork and execvp with a status channel that
// tells whether the exec worked.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <atomic>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/process/unix/unix.hpp>
#include <vesk/sys/process/unix/unix/child_io.hpp>
#include <vesk/sys/process/unix/unix/do_exec.hpp>

namespace vesk::sys::process::unix::unix::spawn {

// How a spawn that wants a process descriptor gets one, found by probing
// once and only ever moved forward.
enum class PidfdSupport : u8 {
    Unprobed = 0,
    // pidfd_spawnp hands it back.
    SpawnReturnsPidfd = 1,
    // The C library cannot: fork, and the child sends its own.
    ForkForPidfd = 2,
    // The kernel has none; children get no descriptor.
    Unsupported = 3,
};
// Relaxed loads and stores: threads that race on the probe store the same
// verdict.
extern std::atomic<u8> PIDFD_SPAWN_SUPPORT;

// Starts the child of `plan` with the child ends `ends` (which stay owned
// by the caller and are closed by it afterwards). The spawn road is tried
// first; the fork road is taken when the plan needs it.
::vesk::io::Result<Process> spawn_child(const do_exec::ExecPlan& plan, child_io::ChildPipes& ends);

// The two roads on their own. `spawn_road` gives absent when the plan
// cannot take it.
::core::option::Option<::vesk::io::Result<Process>> spawn_road(const do_exec::ExecPlan& plan,
                                                               const child_io::ChildPipes& ends);
::vesk::io::Result<Process> fork_road(const do_exec::ExecPlan& plan, child_io::ChildPipes& ends);

}  // namespace vesk::sys::process::unix::unix::spawn

#pragma pop_macro("unix")
