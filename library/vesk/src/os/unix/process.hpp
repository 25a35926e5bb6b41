// Unix-specific parts of processes: identity, groups, root, argument 0,
// callbacks and exec of commands; statuses from raw wait statuses; signals
// to children and their groups; the parent's id.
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

// Identity, process group, session, root directory, argument 0 and
// callbacks of a command, and replacing the calling process with it.
template <class T>
struct CommandExt;

namespace detail {
// The table of a pre-exec callback of type F.
template <class F>
struct PreExecTable {
    static constexpr ::vesk::sys::process::unix::common::PreExecVTable vtable{
        [](void* p) { static_cast<F*>(p)->~F(); },
        sizeof(F),
        alignof(F),
        [](void* p) -> ::vesk::io::Result<::vesk::io::error::Unit> { return (*static_cast<F*>(p))(); },
    };
};
}  // namespace detail

template <>
struct CommandExt<::vesk::process::Command> {
    using Command = ::vesk::process::Command;
    static Command& uid(Command& c, u32 id) {
        c.inner.uid(id);
        return c;
    }
    static Command& gid(Command& c, u32 id) {
        c.inner.gid(id);
        return c;
    }
    static Command& groups(Command& c, ::core::Slice<u32> ids) {
        c.inner.groups(ids);
        return c;
    }
    // 0 puts the child in a new group of its own.
    static Command& process_group(Command& c, i32 pgroup) {
        c.inner.pgroup(pgroup);
        return c;
    }
    static Command& setsid(Command& c, bool on) {
        c.inner.new_session(on);
        return c;
    }
    template <class P>
    static Command& chroot(Command& c, const P& dir) {
        c.inner.chroot(::vesk::process::command_text::bytes(dir));
        return c;
    }
    template <class S>
    static Command& arg0(Command& c, const S& arg) {
        c.inner.set_arg_0(::vesk::process::command_text::bytes(arg));
        return c;
    }
    // `f` runs in the child between fork and exec, after the streams,
    // identity and directories are set: it must not allocate or take
    // locks. Its error ends the spawn with that error.
    template <class F>
    static Command& pre_exec(Command& c, F f) {
        c.inner.pre_exec(::vesk::sys::process::unix::common::PreExecHook::new_(static_cast<F&&>(f),
                                                                               &detail::PreExecTable<F>::vtable));
        return c;
    }
    // Replaces the calling process; comes back only with the failure.
    static ::vesk::io::Error exec(Command& c);
};

// The parent process's id.
u32 parent_id();

}  // namespace vesk::os::unix::process

#pragma pop_macro("unix")
