#include <vesk/process.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::process {
namespace {
// The failed conversion of a zero code to a non-zero one; it carries
// nothing, so its form is the error's name around the unit value.
struct NonZeroConversionError {};
}  // namespace
}  // namespace vesk::process

template <>
struct core::fmt::Debug<::vesk::process::NonZeroConversionError> {
    static bool fmt(const void*, Formatter& f) { return f.debug_tuple("TryFromIntError").field(::core::Unit{}).finish(); }
};

namespace vesk::process {

namespace {
[[noreturn]] KELM_COLD void unwrap_failed_with(const char* msg, usize len, ::core::panicking::DebugObject e,
                                               const ::core::panic::location::Location* loc) {
    ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), len, e, loc);
}
}  // namespace

::core::result::Result<::core::Unit, ExitStatusError> ExitStatus::exit_ok() const {
    if (inner.raw == 0) return ::core::Unit{};
    return ::core::result::Err(ExitStatusError{{inner.raw}});
}

::core::option::Option<i32> ExitStatusError::code() const {
    auto c = ExitStatus{inner.into_status()}.code();
    // An exit with code 0 can only come from a raw value built by hand
    // (0x80, or bits above the low 16): its code cannot be non-zero.
    if (c.is_some() && *c == 0) {
        static constexpr char msg[] = "called `Result::unwrap()` on an `Err` value";
        NonZeroConversionError e{};
        unwrap_failed_with(msg, sizeof(msg) - 1, ::core::panicking::debug_object(e), KELM_HERE());
    }
    return c;
}

void ExitCode::exit_process() const { ::vesk::process::exit(static_cast<i32>(inner.code)); }

u32 id() { return ::vesk::sys::process::unix::unix::current_id(); }

// ---------------------------------------------------------------- child handles

using ::core::option::None;
using ::core::option::Option;

::vesk::io::Result<::core::Unit> ChildPipeReader::read_exact(::core::SliceMut<u8> buf) const {
    return ::vesk::io::default_read_exact(
        const_cast<ChildPipeReader*>(this),
        [](void* s, ::core::SliceMut<u8> b) { return static_cast<ChildPipeReader*>(s)->read(b); }, buf);
}

::vesk::io::Result<::core::Unit> ChildPipeReader::read_buf_exact(::core::io::borrowed_buf::BorrowedBuf& cursor) const {
    return ::vesk::io::default_read_buf_exact(
        const_cast<ChildPipeReader*>(this),
        [](void* s, ::core::io::borrowed_buf::BorrowedBuf& c) { return static_cast<ChildPipeReader*>(s)->read_buf(c); },
        cursor);
}

::vesk::io::Result<usize> ChildPipeReader::read_to_string(::alloc::string::String& buf) const {
    return ::vesk::io::default_read_to_string(
        const_cast<ChildPipeReader*>(this),
        [](void* s, ::alloc::vec::Vec<u8>& v) { return static_cast<ChildPipeReader*>(s)->read_to_end(v); }, buf);
}

::vesk::io::Result<ExitStatus> Child::wait() {
    stdin_.reset();
    auto r = handle.wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return ExitStatus{r.value()};
}

::vesk::io::Result<Option<ExitStatus>> Child::try_wait() {
    auto r = handle.try_wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    if (r.value().is_none()) return Option<ExitStatus>(None);
    return Option<ExitStatus>(ExitStatus{*r.value()});
}

::vesk::sys::process::unix::unix::Process Child::into_inner() {
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    return static_cast<::vesk::sys::process::unix::unix::Process&&>(handle);
}

}  // namespace vesk::process

using ::core::fmt::Formatter;

bool core::fmt::Display<::vesk::process::ExitStatus>::fmt(const void* value, Formatter& f) {
    return core::fmt::Display<::vesk::sys::process::unix::unix::ExitStatus>::fmt(
        &static_cast<const ::vesk::process::ExitStatus*>(value)->inner, f);
}

bool core::fmt::Debug<::vesk::process::ExitStatus>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("ExitStatus").field(static_cast<const ::vesk::process::ExitStatus*>(value)->inner).finish();
}

bool core::fmt::Display<::vesk::process::ExitStatusError>::fmt(const void* value, Formatter& f) {
    ::vesk::process::ExitStatus st = static_cast<const ::vesk::process::ExitStatusError*>(value)->into_status();
    return f.write_fmt(::core::fmt::format_args<"process exited unsuccessfully: {}">(st));
}

bool core::fmt::Debug<::vesk::process::ExitStatusError>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("ExitStatusError")
        .field(static_cast<const ::vesk::process::ExitStatusError*>(value)->inner)
        .finish();
}

bool core::fmt::Debug<::vesk::process::ExitCode>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("ExitCode").field(static_cast<const ::vesk::process::ExitCode*>(value)->inner).finish();
}

bool core::fmt::Debug<::vesk::process::ChildStdin>::fmt(const void*, Formatter& f) {
    return f.debug_struct("ChildStdin").finish_non_exhaustive();
}
bool core::fmt::Debug<::vesk::process::ChildStdout>::fmt(const void*, Formatter& f) {
    return f.debug_struct("ChildStdout").finish_non_exhaustive();
}
bool core::fmt::Debug<::vesk::process::ChildStderr>::fmt(const void*, Formatter& f) {
    return f.debug_struct("ChildStderr").finish_non_exhaustive();
}
bool core::fmt::Debug<::vesk::process::Child>::fmt(const void* value, Formatter& f) {
    const auto& c = *static_cast<const ::vesk::process::Child*>(value);
    return f.debug_struct("Child")
        .field("stdin", c.stdin_)
        .field("stdout", c.stdout_)
        .field("stderr", c.stderr_)
        .finish_non_exhaustive();
}

bool core::fmt::Debug<::vesk::process::Command>::fmt(const void* value, Formatter& f) {
    return core::fmt::Debug<::vesk::sys::process::unix::common::Command>::fmt(
        &static_cast<const ::vesk::process::Command*>(value)->inner, f);
}

bool core::fmt::Debug<::vesk::process::Stdio>::fmt(const void*, Formatter& f) {
    return f.debug_struct("Stdio").finish_non_exhaustive();
}

bool core::fmt::Debug<::vesk::process::CommandArgs>::fmt(const void* value, Formatter& f) {
    return core::fmt::Debug<::vesk::sys::process::unix::common::CommandArgs>::fmt(
        &static_cast<const ::vesk::process::CommandArgs*>(value)->inner, f);
}

bool core::fmt::Debug<::vesk::process::CommandEnvs>::fmt(const void* value, Formatter& f) {
    return f.debug_struct("CommandEnvs")
        .field("iter", static_cast<const ::vesk::process::CommandEnvs*>(value)->iter.raw())
        .finish();
}

#pragma pop_macro("unix")
