// The process's view of its surroundings: environment variables, the
// recorded arguments, the working directory, the executable's path, and the
// home and temporary directories.
#pragma once

#include <alloc/string.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/result.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/args/common.hpp>
#include <vesk/sys/env/common.hpp>
#include <vesk/sys/paths/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::env {

using ::vesk::ffi::os_str::OsString;

// Why a variable could not be read as text.
struct VarError {
    enum class Kind : u8 { Absent, InvalidUnicode } kind;
    OsString raw;  // the value, for InvalidUnicode

    static VarError absent() { return VarError{Kind::Absent, OsString()}; }
};

// One variable; a name with a NUL byte reads as absent.
::core::option::Option<OsString> _var_os(::core::Slice<u8> name);
// One variable as text; absent (also for a NUL in the name) is
// VarError::Absent, a value that is not UTF-8 VarError::InvalidUnicode.
::core::result::Result<::alloc::string::String, VarError> _var(::core::Slice<u8> name);

// Snapshots of the environment, taken under the shared lock.
struct VarsOs {
    ::vesk::sys::env::common::Env inner;
    ::core::option::Option<::vesk::sys::env::common::EnvPair> next() { return inner.next(); }
    usize len() const { return inner.len(); }
};
struct VarsPair {
    ::alloc::string::String name;
    ::alloc::string::String value;
};
struct Vars {
    ::vesk::sys::env::common::Env inner;
    // Panics with the unwrap message when the name or value is not UTF-8.
    ::core::option::Option<VarsPair> next();
    usize len() const { return inner.len(); }
};
VarsOs vars_os();
Vars vars();

// Fresh copies of the recorded arguments.
struct ArgsOs {
    ::vesk::sys::args::common::Args inner;
    ::core::option::Option<OsString> next() { return inner.next(); }
    ::core::option::Option<OsString> next_back() { return inner.next_back(); }
    usize len() const { return inner.len(); }
};
struct Args {
    ::vesk::sys::args::common::Args inner;
    // Each panics with the unwrap message when the argument is not UTF-8.
    ::core::option::Option<::alloc::string::String> next();
    ::core::option::Option<::alloc::string::String> next_back();
    usize len() const { return inner.len(); }
};
ArgsOs args_os();
Args args();

// The path of the running executable, from "/proc/self/exe"; when that is
// missing the error is Uncategorized "no /proc/self/exe available. Is /proc
// mounted?".
::vesk::io::Result<::vesk::path::PathBuf> current_exe();

// The working directory, in a buffer of exactly its length.
::vesk::io::Result<::vesk::path::PathBuf> current_dir();

// HOME when set and not empty, else the password database's entry.
::core::option::Option<::vesk::path::PathBuf> home_dir();

// TMPDIR when set (even empty), else "/tmp".
::vesk::path::PathBuf temp_dir();

// The pieces of a ':'-separated path list; empty pieces are empty paths.
struct SplitPaths {
    ::core::Slice<u8> rest;
    bool finished;

    static SplitPaths new_(::core::Slice<u8> list) { return SplitPaths{list, false}; }
    ::core::option::Option<::vesk::path::PathBuf> next();
};

struct JoinPathsError {
    ::vesk::sys::paths::unix::JoinPathsError inner;
};

}  // namespace vesk::env

KELM_FMT_FORM(core::fmt::Display, ::vesk::env::VarError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::env::VarsOs);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::env::Vars);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::env::ArgsOs);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::env::Args);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::env::SplitPaths);
KELM_FMT_FORM(core::fmt::Display, ::vesk::env::JoinPathsError);

#pragma pop_macro("unix")
