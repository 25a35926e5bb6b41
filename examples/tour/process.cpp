// The process and its surroundings: a variable set and read back, the
// environment's size, the arguments, the working directory, how the
// statuses a child can end with are shown, a command described and a child
// run to its end with its output collected.
#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/env.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/os/unix/process.hpp>
#include <vesk/process.hpp>
#include <vesk/sys/env/unix.hpp>

#pragma push_macro("unix")
#undef unix

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_process() {
    core::Str name("KELM_TOUR_GREETING"), value("hello from the environment");
    (void)vesk::sys::env::unix::setenv({name.ptr, name.len}, {value.ptr, value.len});
    auto v = vesk::env::_var({name.ptr, name.len});
    _print(format_args<"{} = {:?}\n">(name, v.value().as_str()));
    _print(format_args<"{} variables, {} arguments; temp dir {:?}\n">(vesk::env::vars_os().len(),
                                                                       vesk::env::args_os().len(),
                                                                       vesk::env::temp_dir().as_path()));
    (void)vesk::sys::env::unix::unsetenv({name.ptr, name.len});
    auto missing = vesk::env::_var({name.ptr, name.len});
    _print(format_args<"after removal: {}\n">(missing.error()));
    for (i32 raw : {0x100, 0x8B, 0x137F}) {
        auto st = vesk::os::unix::process::ExitStatusExt<vesk::process::ExitStatus>::from_raw(raw);
        _print(format_args<"raw {:#06x}: {} ({:?})\n">(raw, st, st));
    }
    vesk::process::Command ls = vesk::process::Command::new_("ls");
    ls.arg("-l").current_dir("/tmp").env("FOO", "bar").env_remove("X");
    _print(format_args<"command: {:?}\n">(ls));
    vesk::process::Command sh = vesk::process::Command::new_("sh");
    sh.arg("-c").arg("echo out; echo err >&2; exit 3");
    auto out = sh.output();
    if (out.is_ok()) _print(format_args<"{:?}\n">(out.value()));
    else _print(format_args<"output failed: {}\n">(out.error()));
}

#pragma pop_macro("unix")
