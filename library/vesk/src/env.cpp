/*
 * Finds the running executable by reading the link /proc/self/exe, and passes the working
 * directory query on to the platform layer.
 */
#include <vesk/env.hpp>

#include <vesk/sys/fs.hpp>
#include <vesk/sys/path/unix.hpp>

namespace vesk::env {

namespace {
constexpr ::vesk::io::error::StaticErrorMessage NO_PROC_SELF_EXE =
    KELM_IO_CONST_ERROR(NotFound, "no /proc/self/exe available. Is /proc mounted?");
}

#pragma push_macro("unix")
#undef unix
::vesk::io::Result<::vesk::path::PathBuf> current_exe() {
    auto self = ::vesk::path::Path::from_str("/proc/self/exe");
    auto target = ::vesk::sys::fs::read_link(self);
    // Only a missing link gets the message that hints at an unmounted /proc; other errors, such as
    // denied permission, are returned unchanged.
    if (target.is_err() && target.error().kind() == ::core::io::error::ErrorKind::NotFound)
        return ::core::result::Err(::vesk::io::Error::from_static(&NO_PROC_SELF_EXE));
    return target;
}

::vesk::io::Result<::vesk::path::PathBuf> current_dir() { return ::vesk::sys::path::unix::current_dir(); }
#pragma pop_macro("unix")

}  // namespace vesk::env
