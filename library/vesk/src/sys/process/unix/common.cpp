#include <vesk/sys/process/unix/common.hpp>

#include <core/fmt/builders.hpp>

bool core::fmt::Debug<::vesk::sys::process::unix::common::ExitCode>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_exit_status")
        .field(static_cast<const ::vesk::sys::process::unix::common::ExitCode*>(value)->code)
        .finish();
}
