#include <vesk/env.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>
#include <vesk/sys/args/unix.hpp>
#include <vesk/sys/env/unix.hpp>
#include <vesk/sys/fs.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>
#include <vesk/sys/path/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::env {

using ::alloc::string::String;
using ::core::option::None;
using ::core::option::Option;
using ::core::option::Some;
using ::vesk::path::PathBuf;

namespace {
constexpr ::vesk::io::error::StaticErrorMessage NO_PROC_SELF_EXE =
    KELM_IO_CONST_ERROR(Uncategorized, "no /proc/self/exe available. Is /proc mounted?");

// The shared lock is taken by the lookup itself, after the conversion.
Option<OsString> getenv_bytes(::core::Slice<u8> name) {
    using R = ::core::result::Result<Option<OsString>, ::vesk::io::Error>;
    R r = ::vesk::sys::helpers::small_c_string::run_with_cstr<R>(
        name, [](const char* c) -> R { return ::vesk::sys::env::unix::getenv(c); });
    if (r.is_err()) return None;
    return static_cast<Option<OsString>&&>(r.value());
}

[[noreturn]] KELM_COLD void not_unicode(const OsString& s) {
    static constexpr char msg[] = "called `Result::unwrap()` on an `Err` value";
    ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                  ::core::panicking::debug_object(s), KELM_HERE());
}

String into_string_or_panic(OsString s) {
    if (s.as_os_str().to_str().is_err()) not_unicode(s);
    return String::from_utf8_unchecked(s.into_vec());
}

Option<String> next_string(Option<OsString> a) {
    if (a.is_none()) return None;
    return Some(into_string_or_panic(static_cast<OsString&&>(*a)));
}
}  // namespace

Option<OsString> _var_os(::core::Slice<u8> name) { return getenv_bytes(name); }

::core::result::Result<String, VarError> _var(::core::Slice<u8> name) {
    Option<OsString> v = getenv_bytes(name);
    if (v.is_none()) return ::core::result::Err(VarError::absent());
    auto text = String::from_utf8(v->into_vec());
    if (text.is_err())
        return ::core::result::Err(
            VarError{VarError::Kind::InvalidUnicode,
                     OsString::from_vec(static_cast<::alloc::vec::Vec<u8>&&>(text.error().bytes))});
    return static_cast<String&&>(text.value());
}

VarsOs vars_os() { return VarsOs{::vesk::sys::env::unix::env()}; }
Vars vars() { return Vars{::vesk::sys::env::unix::env()}; }

Option<VarsPair> Vars::next() {
    auto p = inner.next();
    if (p.is_none()) return None;
    String name = into_string_or_panic(static_cast<OsString&&>(p->name));
    String value = into_string_or_panic(static_cast<OsString&&>(p->value));
    return Some(VarsPair{static_cast<String&&>(name), static_cast<String&&>(value)});
}

ArgsOs args_os() { return ArgsOs{::vesk::sys::args::unix::imp::args()}; }
Args args() { return Args{::vesk::sys::args::unix::imp::args()}; }

Option<String> Args::next() { return next_string(inner.next()); }
Option<String> Args::next_back() { return next_string(inner.next_back()); }

::vesk::io::Result<PathBuf> current_exe() {
    auto self = ::vesk::path::Path::from_str("/proc/self/exe");
    auto target = ::vesk::sys::fs::read_link(self);
    if (target.is_err() && target.error().kind() == ::core::io::error::ErrorKind::NotFound)
        return ::core::result::Err(::vesk::io::Error::from_static(&NO_PROC_SELF_EXE));
    return target;
}

::vesk::io::Result<PathBuf> current_dir() { return ::vesk::sys::path::unix::current_dir(); }

Option<PathBuf> home_dir() {
    Option<OsString> home = ::vesk::sys::env::unix::getenv("HOME");
    if (home.is_some() && home->len() != 0) return Some(PathBuf(static_cast<OsString&&>(*home)));
    auto pw = ::vesk::sys::env::unix::home_from_passwd();
    if (pw.is_none()) return None;
    return Some(PathBuf(static_cast<::alloc::vec::Vec<u8>&&>(*pw)));
}

PathBuf temp_dir() {
    Option<OsString> t = ::vesk::sys::env::unix::getenv("TMPDIR");
    if (t.is_some()) return PathBuf(static_cast<OsString&&>(*t));
    return ::vesk::path::Path::from_str("/tmp").to_path_buf();
}

Option<PathBuf> SplitPaths::next() {
    if (finished) return None;
    const void* colon = rest.len == 0 ? nullptr : __builtin_memchr(rest.ptr, ':', rest.len);
    ::core::Slice<u8> piece = rest;
    if (colon == nullptr) {
        finished = true;
        rest = {rest.ptr + rest.len, 0};
    } else {
        usize at = static_cast<usize>(static_cast<const u8*>(colon) - rest.ptr);
        piece = {rest.ptr, at};
        rest = {rest.ptr + at + 1, rest.len - at - 1};
    }
    return Some(::vesk::sys::paths::unix::split_paths::into_pathbuf(piece));
}

}  // namespace vesk::env

#pragma pop_macro("unix")

using ::core::fmt::Formatter;

bool core::fmt::Display<::vesk::env::VarError>::fmt(const void* value, Formatter& f) {
    auto* e = static_cast<const ::vesk::env::VarError*>(value);
    if (e->kind == ::vesk::env::VarError::Kind::Absent) return f.write_str("environment variable not found");
    return f.write_fmt(::core::fmt::format_args<"environment variable was not valid unicode: {:?}">(e->raw));
}

bool core::fmt::Debug<::vesk::env::VarsOs>::fmt(const void* value, Formatter& f) {
    return f.debug_struct("VarsOs").field("inner", static_cast<const ::vesk::env::VarsOs*>(value)->inner).finish();
}

bool core::fmt::Debug<::vesk::env::Vars>::fmt(const void* value, Formatter& f) {
    return f.debug_struct("Vars").field("inner", static_cast<const ::vesk::env::Vars*>(value)->inner).finish();
}

bool core::fmt::Debug<::vesk::env::ArgsOs>::fmt(const void* value, Formatter& f) {
    return f.debug_struct("ArgsOs").field("inner", static_cast<const ::vesk::env::ArgsOs*>(value)->inner).finish();
}

bool core::fmt::Debug<::vesk::env::Args>::fmt(const void* value, Formatter& f) {
    return f.debug_struct("Args").field("inner", static_cast<const ::vesk::env::Args*>(value)->inner).finish();
}

bool core::fmt::Debug<::vesk::env::SplitPaths>::fmt(const void*, Formatter& f) {
    return f.debug_struct("SplitPaths").finish_non_exhaustive();
}

bool core::fmt::Display<::vesk::env::JoinPathsError>::fmt(const void* value, Formatter& f) {
    return core::fmt::Display<::vesk::sys::paths::unix::JoinPathsError>::fmt(
        &static_cast<const ::vesk::env::JoinPathsError*>(value)->inner, f);
}

