// Starts a child straight from a platform plan and wraps it in the public
// handle, for tests of the handle that need no command builder.
//
//     Child c = kelm_test::start_child(argv, PIPE, PIPE, INHERIT, [](auto& plan) { plan.create_pidfd = true; });
#pragma once

#include <stdlib.h>

#include <vesk/process.hpp>
#include <vesk/sys/process/unix/unix/spawn.hpp>

#pragma push_macro("unix")
#undef unix

namespace kelm_test {

namespace child_plan = ::vesk::sys::process::unix::unix;

inline constexpr child_plan::child_io::Setting INHERIT{child_plan::child_io::SettingKind::Inherit, -1};
inline constexpr child_plan::child_io::Setting PIPE{child_plan::child_io::SettingKind::MakePipe, -1};

// Returns a Child only when both the pipe setup and the spawn succeed; either failure aborts the
// whole test program, so callers have no error to check. argv must hold at least one entry,
// because argv[0] is also used as the program.
template <class Tweak>
::vesk::process::Child start_child(char* const* argv, child_plan::child_io::Setting in,
                                   child_plan::child_io::Setting out, child_plan::child_io::Setting err,
                                   Tweak tweak) {
    auto io = child_plan::child_io::setup_io(in, out, err);
    if (io.is_err()) abort();
    child_plan::do_exec::ExecPlan plan;
    plan.program = argv[0];
    plan.argv = argv;
    // Runs after program and argv are filled in and before the spawn, so the tweak can override
    // either of them as well as set other options.
    tweak(plan);
    auto p = child_plan::spawn::spawn_child(plan, io.value().child);
    if (p.is_err()) abort();
    // A reference into io, so the ends taken below are moved out of that local result.
    auto& ends = io.value().parent;
    ::core::option::Option<::vesk::process::ChildStdin> i;
    ::core::option::Option<::vesk::process::ChildStdout> o;
    ::core::option::Option<::vesk::process::ChildStderr> e;
    // Each stream is wrapped only if setup_io produced a parent end for it; otherwise its Option
    // stays as default-constructed and is passed on that way.
    if (ends.stdin_.is_some()) i = ::core::option::Some(::vesk::process::ChildStdin(ends.stdin_.take_value()));
    if (ends.stdout_.is_some()) o = ::core::option::Some(::vesk::process::ChildStdout(ends.stdout_.take_value()));
    if (ends.stderr_.is_some()) e = ::core::option::Some(::vesk::process::ChildStderr(ends.stderr_.take_value()));
    // The casts to rvalue references do the work of std::move, handing the process and the pipe
    // ends over to the Child.
    return ::vesk::process::Child(static_cast<child_plan::Process&&>(p.value()), static_cast<decltype(i)&&>(i),
                                  static_cast<decltype(o)&&>(o), static_cast<decltype(e)&&>(e));
}

inline ::vesk::process::Child start_child(char* const* argv, child_plan::child_io::Setting in,
                                          child_plan::child_io::Setting out, child_plan::child_io::Setting err) {
    // The empty tweak leaves the plan with its defaults plus program and argv.
    return start_child(argv, in, out, err, [](child_plan::do_exec::ExecPlan&) {});
}

}  // namespace kelm_test

#pragma pop_macro("unix")
