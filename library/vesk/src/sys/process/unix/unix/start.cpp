/*
 * Turns a described command into a running child, or into the calling process itself. Both ways
 * capture the environment array, reject NULs, set up the three streams and then flatten the
 * command into a plan of raw pointers. That plan goes to spawn_child, which yields a process, or
 * to do_exec, which comes back only with an error. The command and the captured array must stay
 * alive while the plan is in use.
 */
#include <vesk/sys/process/unix/unix/start.hpp>

#include <vesk/sys/env/unix.hpp>
#include <vesk/sys/process/unix/unix/do_exec.hpp>
#include <vesk/sys/process/unix/unix/spawn.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix::start {

using ::core::option::Option;
using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::process::unix::common::Command;
using ::vesk::sys::process::unix::common::CStringArray;
using ::vesk::sys::process::unix::common::PreExecHook;
using ::vesk::sys::process::unix::common::Stdio;

namespace {

// The kind is carried over by number, so the enumerators of both enums must keep matching values.
child_io::Setting setting_of(const Stdio& s) {
    return child_io::Setting{static_cast<child_io::SettingKind>(static_cast<i32>(s.kind())), s.raw_fd()};
}

::vesk::io::Result<::core::Unit> run_hook(void* hooks, usize i) {
    // `hooks` is the pointer plan_of stored as p.hooks, passed untyped; `i` must be below
    // hooks_len.
    PreExecHook& h = static_cast<PreExecHook*>(hooks)[i];
    return h.vtable()->call_mut(h.data());
}

// Copies no text: the pointers lead into `cmd` and `envp`, so neither may change or die before the
// plan is done with.
do_exec::ExecPlan plan_of(Command& cmd, const Option<CStringArray>& envp) {
    do_exec::ExecPlan p;
    p.program = cmd.get_program_cstr().as_ptr();
    p.argv = cmd.get_argv().as_ptr();
    p.envp = envp.is_some() ? envp->as_ptr() : nullptr;
    if (auto d = cmd.get_cwd(); d.is_some()) p.cwd = (*d)->as_ptr();
    if (auto d = cmd.get_chroot(); d.is_some()) p.chroot = (*d)->as_ptr();
    p.uid = cmd.get_uid();
    p.gid = cmd.get_gid();
    // The separate flag keeps an empty group list (length 0) distinct from no list at all.
    if (auto g = cmd.get_groups(); g.is_some()) {
        p.has_groups = true;
        p.groups = g->ptr;
        p.groups_len = g->len;
    }
    p.pgroup = cmd.get_pgroup();
    p.new_session = cmd.get_new_session();
    p.create_pidfd = cmd.get_create_pidfd();
    // A cleared environment sets this even when have_changed_path() is false.
    p.env_path_differs = cmd.env().does_clear() || cmd.env().have_changed_path();
    auto hooks = cmd.get_closures();
    p.hooks_len = hooks.len;
    p.hooks = hooks.ptr;
    p.run_hook = &run_hook;
    return p;
}

}  // namespace

::vesk::io::Result<Spawned> spawn(Command& cmd, Stdio default_, bool needs_stdin) {
    Option<CStringArray> envp = cmd.capture_env();
    // Tested before setup_io, so this failure leaves no stream ends to close.
    if (cmd.saw_nul()) return Err(::vesk::sys::process::unix::common::nul_error());
    child_io::Setting def = setting_of(default_);
    const Stdio* in = cmd.stdin_setting();
    const Stdio* out = cmd.stdout_setting();
    const Stdio* err = cmd.stderr_setting();
    // With no stream set and needs_stdin false, stdin becomes Null while stdout and stderr both
    // take `def`.
    auto io = child_io::setup_io(
        in != nullptr ? setting_of(*in) : needs_stdin ? def : child_io::Setting{child_io::SettingKind::Null, -1},
        out != nullptr ? setting_of(*out) : def, err != nullptr ? setting_of(*err) : def);
    if (io.is_err()) return Err(static_cast<Error&&>(io.error()));
    // The child ends are closed and envp freed on every way out; the parent
    // ends only survive a successful start.
    auto p = spawn::spawn_child(plan_of(cmd, envp), io.value().child);
    if (p.is_err()) return Err(static_cast<Error&&>(p.error()));
    return Spawned{static_cast<Process&&>(p.value()), static_cast<child_io::StdioPipes&&>(io.value().parent)};
}

Error exec(Command& cmd) {
    Option<CStringArray> envp = cmd.capture_env();
    if (cmd.saw_nul()) return ::vesk::sys::process::unix::common::nul_error();
    const Stdio* in = cmd.stdin_setting();
    const Stdio* out = cmd.stdout_setting();
    const Stdio* err = cmd.stderr_setting();
    // Unlike spawn, unset streams here have no caller-chosen default: each one is inherited.
    const child_io::Setting inherit{child_io::SettingKind::Inherit, -1};
    auto io = child_io::setup_io(in != nullptr ? setting_of(*in) : inherit, out != nullptr ? setting_of(*out) : inherit,
                                 err != nullptr ? setting_of(*err) : inherit);
    if (io.is_err()) return static_cast<Error&&>(io.error());
    // Held shared, like a spawn: a callback that reads a variable must not
    // deadlock. Writers stay out while `environ` is the child's array.
    ::vesk::sys::env::unix::EnvReadGuard hold;
    // Reached again only on failure; the locals then go in reverse order, so the environment lock
    // is released before the stream ends and the array.
    return do_exec::do_exec(plan_of(cmd, envp), io.value().child);
}

}  // namespace vesk::sys::process::unix::unix::start

#pragma pop_macro("unix")
