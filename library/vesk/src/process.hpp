// How processes end: the status a child ended with, that status as an
// error when it is not success, and the program's own exit code.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/result.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/process/unix/common.hpp>
#include <vesk/sys/process/unix/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::process {

class ExitStatusError;

class ExitStatus {
public:
    ::vesk::sys::process::unix::unix::ExitStatus inner;

    bool success() const { return inner.success(); }
    // The exit code when the process exited, absent when a signal ended it.
    ::core::option::Option<i32> code() const { return inner.code(); }
    // Success, or the same status as an error.
    ::core::result::Result<::core::Unit, ExitStatusError> exit_ok() const;
};
static_assert(sizeof(ExitStatus) == 4);

class ExitStatusError {
public:
    ::vesk::sys::process::unix::unix::ExitStatusError inner;

    // The exit code, absent when a signal ended the process.
    ::core::option::Option<i32> code() const;
    // The same; a code of an error is never zero.
    ::core::option::Option<i32> code_nonzero() const { return code(); }
    ExitStatus into_status() const { return ExitStatus{inner.into_status()}; }
};
static_assert(sizeof(ExitStatusError) == 4);

struct ExitCode {
    ::vesk::sys::process::unix::common::ExitCode inner;

    static constexpr ExitCode from(u8 code) { return ExitCode{{code}}; }
    u8 to_u8() const { return inner.code; }
    // Ends the process with this code (0 to 255) after the runtime cleanup.
    [[noreturn]] void exit_process() const;
};

// The calling process's id.
u32 id();

}  // namespace vesk::process

KELM_FMT_FORM(core::fmt::Display, ::vesk::process::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitStatus);
KELM_FMT_FORM(core::fmt::Display, ::vesk::process::ExitStatusError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitStatusError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitCode);

#pragma pop_macro("unix")
