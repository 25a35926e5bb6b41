/*
 * Starts child processes, hands the parent its pipe ends, waits for the child, and gathers its
 * output and exit status. The three ways to launch a command share one helper and differ in the
 * default for unset streams, in whether input is needed, and in what is awaited afterwards.
 * Collecting output has a fixed order: close the child's input, read its output to the end, then
 * wait. The two-pipe read loop near the end is defined here for the platform layer, and formatting
 * code for these types follows. The `unix` macro is undefined throughout because it would break
 * the namespaces of that name.
 */
#include <vesk/process.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>
#include <core/str/converts.hpp>
#include <vesk/sys/pipe/unix.hpp>
#include <vesk/sys/process/unix/unix/start.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::process {
namespace {
// The failed conversion of a zero code to a non-zero one; it carries
// nothing, so its form is the error's name around the unit value.
struct NonZeroConversionError {};
}  // namespace
}  // namespace vesk::process

// Prints `TryFromIntError(())`. The value pointer is ignored because the type has no state.
template <>
struct core::fmt::Debug<::vesk::process::NonZeroConversionError> {
    static bool fmt(const void*, Formatter& f) { return f.debug_tuple("TryFromIntError").field(::core::Unit{}).finish(); }
};

namespace vesk::process {

namespace {
// Keeps the cast from `char` to `u8` in one place. `len` must leave out the terminating NUL, hence
// the `sizeof(msg) - 1` at the callers.
[[noreturn]] KELM_COLD void unwrap_failed_with(const char* msg, usize len, ::core::panicking::DebugObject e,
                                               const ::core::panic::location::Location* loc) {
    ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), len, e, loc);
}
}  // namespace

::core::result::Result<::core::Unit, ExitStatusError> ExitStatus::exit_ok() const {
    // Compares the whole raw status, not the exit code, so a process ended by a signal is a
    // failure too, although it has no code.
    if (inner.raw == 0) return ::core::Unit{};
    return ::core::result::Err(ExitStatusError{{inner.raw}});
}

::core::option::Option<i32> ExitStatusError::code() const {
    // Turns the error back into a status to reuse its decoding. In the usual Unix layout, raw
    // 0x0100 is an exit with code 1, while raw 9 is death by signal 9 and gives no code.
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
    // The shared helper takes an untyped pointer and a captureless callback, so `this` loses its
    // const here and gets its type back in the lambda. `read` is itself const, so the cast changes
    // nothing in the object.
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
    // Hands over `read_to_end` rather than `read`, so one callback call takes in the rest of the
    // pipe.
    return ::vesk::io::default_read_to_string(
        const_cast<ChildPipeReader*>(this),
        [](void* s, ::alloc::vec::Vec<u8>& v) { return static_cast<ChildPipeReader*>(s)->read_to_end(v); }, buf);
}

::vesk::io::Result<ExitStatus> Child::wait() {
    // Must precede the wait: a child that reads until end of input would otherwise never exit
    // while this call waits for it, and both would hang.
    stdin_.reset();
    auto r = handle.wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return ExitStatus{r.value()};
}

::vesk::io::Result<Option<ExitStatus>> Child::try_wait() {
    auto r = handle.try_wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    // Still running is a success with an empty option, kept apart from a failed query, which is
    // the error above.
    if (r.value().is_none()) return Option<ExitStatus>(None);
    return Option<ExitStatus>(ExitStatus{*r.value()});
}

namespace {
// Wraps a descriptor in its typed pipe end. Taking the value moves ownership, so the descriptor
// has one owner to close it. A stream with no parent end stays empty.
template <class End>
Option<End> end_of(Option<::vesk::sys::fd::unix::FileDesc>& fd) {
    if (fd.is_none()) return None;
    return Option<End>(End(fd.take_value()));
}


// Unset streams take `default_`; stdin takes "/dev/null" instead when the
// child's input is not needed.
::vesk::io::Result<Child> start(::vesk::sys::process::unix::common::Command& cmd,
                                ::vesk::sys::process::unix::common::Stdio default_, bool needs_stdin) {
    auto r = ::vesk::sys::process::unix::unix::start::spawn(
        cmd, static_cast<::vesk::sys::process::unix::common::Stdio&&>(default_), needs_stdin);
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    // A reference into `r`, which must outlive the construction below. The arguments there may be
    // evaluated in any order, which is harmless because each one moves a different member.
    auto& pipes = r.value().pipes;
    return Child(static_cast<::vesk::sys::process::unix::unix::Process&&>(r.value().process),
                 end_of<ChildStdin>(pipes.stdin_), end_of<ChildStdout>(pipes.stdout_),
                 end_of<ChildStderr>(pipes.stderr_));
}
}  // namespace

::vesk::io::Result<Child> Command::spawn() {
    return start(inner, ::vesk::sys::process::unix::common::Stdio::inherit(), true);
}

::vesk::sys::process::unix::unix::Process Child::into_inner() {
    // Closes the pipe ends now instead of when the `Child` is dropped, so the process sees them
    // closed even if the emptied object lives on.
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    return static_cast<::vesk::sys::process::unix::unix::Process&&>(handle);
}

// ---------------------------------------------------------------- output

namespace {
// A read error while collecting output is not returned: it panics.
template <class R>
void read_or_panic(R r) {
    // `r` is held by value, so the error that the panic message refers to stays alive during the
    // call, which does not return.
    if (r.is_ok()) return;
    static constexpr char msg[] = "called `Result::unwrap()` on an `Err` value";
    unwrap_failed_with(msg, sizeof(msg) - 1, ::core::panicking::debug_object(r.error()), KELM_HERE());
}
}  // namespace

::vesk::io::Result<Output> Child::wait_with_output() {
    // Comes before the reads, not just before the wait: a filter such as `sort` writes its result
    // after its input ends, so reading first could block forever.
    stdin_.reset();
    ::alloc::vec::Vec<u8> out;
    ::alloc::vec::Vec<u8> err;
    // With two pipes, reading one to its end and then the other can deadlock: the child may block
    // on a full stderr pipe while the parent waits for stdout to end. `read_output` therefore
    // serves both. A single pipe has no such partner and is read directly.
    if (stdout_.is_some() && stderr_.is_some()) {
        read_or_panic(::vesk::sys::process::unix::common::read_output(
            stdout_.take_value().into_inner(), out, stderr_.take_value().into_inner(), err));
    } else if (stdout_.is_some()) {
        // Moved into a local so that the descriptor is closed at the end of this branch, before
        // the wait.
        ChildStdout p = stdout_.take_value();
        read_or_panic(p.read_to_end(out));
    } else if (stderr_.is_some()) {
        ChildStderr p = stderr_.take_value();
        read_or_panic(p.read_to_end(err));
    }
    // Waiting comes last because a child with more output than the pipe can hold does not exit
    // until someone reads it. Closing stdin again inside `wait` has no effect here.
    auto st = wait();
    if (st.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(st.error()));
    return Output{st.value(), static_cast<::alloc::vec::Vec<u8>&&>(out), static_cast<::alloc::vec::Vec<u8>&&>(err)};
}

::vesk::io::Result<Output> Command::output() {
    // The pipe default applies to unset streams. If the caller sent stdout elsewhere, there is no
    // parent end and the collected vector stays empty.
    auto c = start(inner, ::vesk::sys::process::unix::common::Stdio::make_pipe(), false);
    if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
    return c.value().wait_with_output();
}

::vesk::io::Result<ExitStatus> Command::status() {
    auto c = start(inner, ::vesk::sys::process::unix::common::Stdio::inherit(), true);
    if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
    return c.value().wait();
}

::core::result::Result<Output, ExitStatusError> Output::exit_ok() {
    if (status.inner.raw == 0) return static_cast<Output&&>(*this);
    // Copies the status before the buffers are released, since the error carries nothing else from
    // the output.
    ExitStatusError e{{status.inner.raw}};
    stdout = ::alloc::vec::Vec<u8>();
    stderr = ::alloc::vec::Vec<u8>();
    return ::core::result::Err(e);
}

}  // namespace vesk::process

using ::core::fmt::Formatter;

bool core::fmt::Display<::vesk::process::ExitStatus>::fmt(const void* value, Formatter& f) {
    // The formatter receives an untyped pointer, so it must be given the address of `inner`, the
    // exact type the platform form expects, not that of the wrapper.
    return core::fmt::Display<::vesk::sys::process::unix::unix::ExitStatus>::fmt(
        &static_cast<const ::vesk::process::ExitStatus*>(value)->inner, f);
}

bool core::fmt::Debug<::vesk::process::ExitStatus>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("ExitStatus").field(static_cast<const ::vesk::process::ExitStatus*>(value)->inner).finish();
}

bool core::fmt::Display<::vesk::process::ExitStatusError>::fmt(const void* value, Formatter& f) {
    ::vesk::process::ExitStatus st = static_cast<const ::vesk::process::ExitStatusError*>(value)->into_status();
    // Goes through `ExitStatus` so that the text after the prefix matches what the plain status
    // prints.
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
    // The process handle is not listed; the closing `..` stands for it.
    return f.debug_struct("Child")
        .field("stdin", c.stdin_)
        .field("stdout", c.stdout_)
        .field("stderr", c.stderr_)
        .finish_non_exhaustive();
}

// Reading both pipes of a child is the shared read-to-end loop driven by
// single polls: the platform layer runs no loop of its own.
namespace vesk::sys::process::unix::common {

namespace {
using ::vesk::sys::fd::unix::FileDesc;

// Reads what the pipe holds now: true at its end, false when a
// non-blocking pipe is momentarily empty (the bytes read so far stay).
::vesk::io::Result<bool> drain(const FileDesc& p, ::alloc::vec::Vec<u8>& v) {
    // Needs a non-blocking pipe, otherwise this call would not return until the writer closes its
    // end. Success means end of file, because `read_to_end` does not stop earlier without an
    // error.
    auto r = p.read_to_end(v);
    if (r.is_ok()) return true;
    if (r.error().kind() == ::core::io::error::ErrorKind::WouldBlock) return false;
    return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
}

// The other pipe is all that is left: read it to its end blocking.
::vesk::io::Result<::vesk::io::error::Unit> finish(const FileDesc& p, ::alloc::vec::Vec<u8>& v) {
    // The pipe is still non-blocking from `read_output`. Without this switch, `read_to_end` would
    // fail with `WouldBlock` whenever the child paused. New bytes are added after those already
    // drained.
    if (auto r = p.set_nonblocking(false); r.is_err()) return r;
    auto r = p.read_to_end(v);
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return ::core::Unit{};
}
}  // namespace

::vesk::io::Result<::vesk::io::error::Unit> read_output(FileDesc out, ::alloc::vec::Vec<u8>& out_bytes, FileDesc err,
                                                        ::alloc::vec::Vec<u8>& err_bytes) {
    // Both pipes must be non-blocking before the loop: a drain reads until nothing is left, and on
    // a blocking pipe it would get stuck there while the child fills the other.
    if (auto r = out.set_nonblocking(true); r.is_err()) return r;
    if (auto r = err.set_nonblocking(true); r.is_err()) return r;
    for (;;) {
        // Sleeps until at least one pipe has something to report; `first` belongs to `out` and
        // `second` to `err`.
        auto ready = ::vesk::sys::pipe::unix::poll_input(out.as_raw_fd(), err.as_raw_fd());
        if (ready.is_err()) {
            // A signal during the poll is not a failure. No bytes have been consumed, so polling
            // again is enough.
            if (ready.error().is_interrupted()) continue;
            return ::core::result::Err(static_cast<::vesk::io::Error&&>(ready.error()));
        }
        // Any non-zero value is reason to read; `drain` then tells a pause from the end.
        if (ready.value().first != 0) {
            auto d = drain(out, out_bytes);
            if (d.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(d.error()));
            // Once one pipe has ended, no deadlock between the two is possible, so the other can
            // be read blocking. If it has ended as well, that read returns at once.
            if (d.value()) return finish(err, err_bytes);
        }
        // Checked in the same pass, so a busy stdout cannot keep stderr from being drained.
        if (ready.value().second != 0) {
            auto d = drain(err, err_bytes);
            if (d.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(d.error()));
            if (d.value()) return finish(out, out_bytes);
        }
    }
}

}  // namespace vesk::sys::process::unix::common

namespace {
// A byte vector as text when it is UTF-8, else as its numbers.
struct OutputBytes {
    ::core::Slice<core::u8> bytes;
};
}  // namespace

template <>
struct core::fmt::Debug<OutputBytes> {
    static bool fmt(const void* value, Formatter& f) {
        auto b = static_cast<const OutputBytes*>(value)->bytes;
        // The check covers the whole vector, so one bad byte switches all of it to numbers: 0x68
        // 0x69 prints as "hi", but 0x68 0xFF as [104, 255]. An empty vector is valid text and
        // prints as "".
        auto s = ::core::str::converts::from_utf8(b);
        if (s.is_ok()) return Debug<Str>::fmt(&s.value(), f);
        return f.debug_list().entries(b).finish();
    }
};

bool core::fmt::Debug<::vesk::process::Output>::fmt(const void* value, Formatter& f) {
    const auto& o = *static_cast<const ::vesk::process::Output*>(value);
    return f.debug_struct("Output")
        .field("status", o.status)
        .field("stdout", OutputBytes{o.stdout.as_slice()})
        .field("stderr", OutputBytes{o.stderr.as_slice()})
        .finish();
}

#pragma pop_macro("unix")
