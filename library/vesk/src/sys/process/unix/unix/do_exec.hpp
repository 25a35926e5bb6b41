// Everything a new program image needs, ready before the child exists, and
// the steps between fork (or the caller, for exec) and execvp.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/process/unix/unix/child_io.hpp>

namespace vesk::sys::process::unix::unix::do_exec {

// A view of a command: every string and array is owned by the command and
// already built, so the child reads it without allocating.
struct ExecPlan {
    const char* program;
    char* const* argv;
    // The child's environment; null: it inherits `environ`.
    char* const* envp = nullptr;
    const char* cwd = nullptr;
    const char* chroot = nullptr;
    ::core::option::Option<u32> uid;
    ::core::option::Option<u32> gid;
    // Supplementary groups when `has_groups` (possibly none).
    bool has_groups = false;
    const u32* groups = nullptr;
    usize groups_len = 0;
    ::core::option::Option<i32> pgroup;
    bool new_session = false;
    bool create_pidfd = false;
    // The child's PATH differs from the parent's (cleared environment or a
    // changed PATH): the C library's search would look in the wrong places.
    bool env_path_differs = false;
    // The pre-exec callbacks, run in order in the child; `run_hook` calls
    // the i-th.
    usize hooks_len = 0;
    void* hooks = nullptr;
    ::vesk::io::Result<::core::Unit> (*run_hook)(void* hooks, usize i) = nullptr;
};

// Installs the streams, changes identity, root, directory, process group
// and session, restores SIGPIPE's default action unless the program chose
// a policy, runs the callbacks, and calls execvp with the plan's
// environment. Returns only on failure, after closing the Owned ends.
// Async-signal-safe apart from what the callbacks do.
::vesk::io::Error do_exec(const ExecPlan& plan, child_io::ChildPipes& ends);

}  // namespace vesk::sys::process::unix::unix::do_exec

#pragma pop_macro("unix")
