// How processes end: the status a child ended with, that status as an
// error when it is not success, and the program's own exit code.
#pragma once

#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/result.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io.hpp>
#include <vesk/os/fd/owned.hpp>
#include <vesk/path.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/fd/unix.hpp>
#include <vesk/sys/process/env.hpp>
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

// ---------------------------------------------------------------- command

// What one standard stream of a child is connected to.
class Stdio {
public:
    ::vesk::sys::process::unix::common::Stdio inner;

    static Stdio inherit() { return Stdio{::vesk::sys::process::unix::common::Stdio::inherit()}; }
    static Stdio null() { return Stdio{::vesk::sys::process::unix::common::Stdio::null()}; }
    static Stdio piped() { return Stdio{::vesk::sys::process::unix::common::Stdio::make_pipe()}; }
    // The child's stream is `fd`; the setting owns and finally closes it.
    static Stdio from(::vesk::os::fd::owned::OwnedFd fd) {
        return Stdio{::vesk::sys::process::unix::common::Stdio::fd(
            ::vesk::sys::fd::unix::FileDesc(static_cast<::vesk::os::fd::owned::OwnedFd&&>(fd)))};
    }
};

// The texts a command takes, viewed as bytes: literals and other text,
// OS strings and paths.
namespace command_text {
inline ::core::Slice<u8> bytes(::core::Str s) { return {s.ptr, s.len}; }
inline ::core::Slice<u8> bytes(::core::Slice<u8> s) { return s; }
inline ::core::Slice<u8> bytes(const char* s) { return {reinterpret_cast<const u8*>(s), __builtin_strlen(s)}; }
inline ::core::Slice<u8> bytes(::vesk::ffi::os_str::OsStr s) { return s.as_encoded_bytes(); }
inline ::core::Slice<u8> bytes(const ::vesk::ffi::os_str::OsString& s) { return s.as_os_str().as_encoded_bytes(); }
inline ::core::Slice<u8> bytes(::vesk::path::Path p) { return p.as_bytes(); }
inline ::core::Slice<u8> bytes(const ::vesk::path::PathBuf& p) { return p.as_path().as_bytes(); }
}  // namespace command_text

// The arguments after argument 0.
struct CommandArgs {
    ::vesk::sys::process::unix::common::CommandArgs inner;
    usize len() const { return inner.len(); }
    ::core::option::Option<::vesk::ffi::os_str::OsStr> next() { return inner.next(); }
};

// The environment changes in name order; a removal has no value.
struct CommandEnvs {
    ::vesk::sys::process::env::CommandEnvs iter;
    usize len() const { return iter.len(); }
    ::core::option::Option<::vesk::sys::process::env::EnvChange> next() { return iter.next(); }
};

class Child;

// What a child wrote to its standard output and standard error, and how it
// ended.
class Output {
public:
    ExitStatus status;
    ::alloc::vec::Vec<u8> stdout;
    ::alloc::vec::Vec<u8> stderr;

    // Consumes the output: moved out unchanged when the status is success;
    // otherwise the status as an error, and both byte vectors are freed.
    ::core::result::Result<Output, ExitStatusError> exit_ok();
};

// The description of a child process. The generic entry points view their
// text as bytes and call the library's operations on `inner`.
class Command {
public:
    ::vesk::sys::process::unix::common::Command inner;

    template <class S>
    static Command new_(const S& program) {
        return Command{::vesk::sys::process::unix::common::Command::new_(command_text::bytes(program))};
    }
    template <class S>
    Command& arg(const S& a) {
        inner.arg(command_text::bytes(a));
        return *this;
    }
    template <class R>
    Command& args(const R& list) {
        for (const auto& a : list) inner.arg(command_text::bytes(a));
        return *this;
    }
    template <class K, class V>
    Command& env(const K& key, const V& value) {
        inner.env_mut().set(command_text::bytes(key), command_text::bytes(value));
        return *this;
    }
    // Each element is a pair with `first` the name and `second` the value.
    template <class R>
    Command& envs(const R& list) {
        for (const auto& kv : list) inner.env_mut().set(command_text::bytes(kv.first), command_text::bytes(kv.second));
        return *this;
    }
    template <class K>
    Command& env_remove(const K& key) {
        inner.env_mut().remove(command_text::bytes(key));
        return *this;
    }
    Command& env_clear() {
        inner.env_mut().clear();
        return *this;
    }
    template <class P>
    Command& current_dir(const P& dir) {
        inner.cwd(command_text::bytes(dir));
        return *this;
    }
    Command& stdin(Stdio s) {
        inner.stdin(static_cast<::vesk::sys::process::unix::common::Stdio&&>(s.inner));
        return *this;
    }
    Command& stdout(Stdio s) {
        inner.stdout(static_cast<::vesk::sys::process::unix::common::Stdio&&>(s.inner));
        return *this;
    }
    Command& stderr(Stdio s) {
        inner.stderr(static_cast<::vesk::sys::process::unix::common::Stdio&&>(s.inner));
        return *this;
    }

    ::vesk::ffi::os_str::OsStr get_program() const { return inner.get_program(); }
    CommandArgs get_args() const { return CommandArgs{inner.get_args()}; }
    CommandEnvs get_envs() const { return CommandEnvs{inner.env().iter()}; }
    ::core::option::Option<::vesk::path::Path> get_current_dir() const {
        auto d = inner.get_cwd();
        if (!d) return ::core::option::None;
        return ::vesk::path::Path::new_((*d)->as_bytes());
    }
    // The environment the child would get now (computed also when
    // nothing was changed).
    ::vesk::sys::process::env::CommandResolvedEnvs get_resolved_envs() const {
        return ::vesk::sys::process::env::CommandResolvedEnvs(inner.env().capture());
    }

    // Starting (with the child handles below): unset streams are
    // inherited.
    ::vesk::io::Result<Child> spawn();
    // Runs the child to its end, collecting what it writes: unset stdout
    // and stderr are pipes, an unset stdin is "/dev/null".
    ::vesk::io::Result<Output> output();
    // Runs the child to its end with unset streams inherited.
    ::vesk::io::Result<ExitStatus> status();
};

// ---------------------------------------------------------------- end command

// The calling process's id.
u32 id();

// ---------------------------------------------------------------- child handles

// The parent's end of a child's standard-input pipe; closed when dropped,
// which the child reads as end of input.
class ChildStdin : public ::vesk::io::WriteDefaults<ChildStdin> {
public:
    explicit ChildStdin(::vesk::sys::fd::unix::FileDesc fd) : fd_(static_cast<::vesk::sys::fd::unix::FileDesc&&>(fd)) {}
    ::vesk::io::Result<usize> write(::core::Slice<u8> buf) const { return fd_.write(buf); }
    ::vesk::io::Result<usize> write_vectored(::core::Slice<::vesk::io::IoSlice> bufs) const {
        return fd_.write_vectored(bufs);
    }
    bool is_write_vectored() const { return true; }
    // Nothing is buffered.
    ::vesk::io::Result<::core::Unit> flush() const { return ::core::Unit{}; }
    ::vesk::os::fd::owned::BorrowedFd as_fd() const { return fd_.as_fd(); }
    ::vesk::sys::fd::unix::FileDesc into_inner() { return static_cast<::vesk::sys::fd::unix::FileDesc&&>(fd_); }

private:
    ::vesk::sys::fd::unix::FileDesc fd_;
};
static_assert(sizeof(ChildStdin) == 4);

// The read side shared by the parent's ends of a child's output pipes.
class ChildPipeReader {
public:
    explicit ChildPipeReader(::vesk::sys::fd::unix::FileDesc fd)
        : fd_(static_cast<::vesk::sys::fd::unix::FileDesc&&>(fd)) {}
    ::vesk::io::Result<usize> read(::core::SliceMut<u8> buf) const { return fd_.read(buf); }
    ::vesk::io::Result<usize> read_vectored(::core::SliceMut<::vesk::io::IoSliceMut> bufs) const {
        return fd_.read_vectored(bufs);
    }
    ::vesk::io::Result<::core::Unit> read_buf(::core::io::borrowed_buf::BorrowedBuf& cursor) const {
        return fd_.read_buf(cursor);
    }
    ::vesk::io::Result<usize> read_to_end(::alloc::vec::Vec<u8>& buf) const { return fd_.read_to_end(buf); }
    ::vesk::io::Result<::core::Unit> read_exact(::core::SliceMut<u8> buf) const;
    ::vesk::io::Result<::core::Unit> read_buf_exact(::core::io::borrowed_buf::BorrowedBuf& cursor) const;
    ::vesk::io::Result<usize> read_to_string(::alloc::string::String& buf) const;
    ::vesk::os::fd::owned::BorrowedFd as_fd() const { return fd_.as_fd(); }
    ::vesk::sys::fd::unix::FileDesc into_inner() { return static_cast<::vesk::sys::fd::unix::FileDesc&&>(fd_); }

private:
    ::vesk::sys::fd::unix::FileDesc fd_;
};

// The parent's end of a child's standard-output pipe.
class ChildStdout : public ChildPipeReader {
public:
    using ChildPipeReader::ChildPipeReader;
};
static_assert(sizeof(ChildStdout) == 4);

// The parent's end of a child's standard-error pipe.
class ChildStderr : public ChildPipeReader {
public:
    using ChildPipeReader::ChildPipeReader;
};
static_assert(sizeof(ChildStderr) == 4);

// A started child and the parent's ends of its pipes. Dropping it closes
// what it still holds; it neither waits for nor kills the process.
class Child {
public:
    ::vesk::sys::process::unix::unix::Process handle;
    ::core::option::Option<ChildStdin> stdin_;
    ::core::option::Option<ChildStdout> stdout_;
    ::core::option::Option<ChildStderr> stderr_;

    Child(::vesk::sys::process::unix::unix::Process p, ::core::option::Option<ChildStdin> in,
          ::core::option::Option<ChildStdout> out, ::core::option::Option<ChildStderr> err)
        : handle(static_cast<::vesk::sys::process::unix::unix::Process&&>(p)),
          stdin_(static_cast<::core::option::Option<ChildStdin>&&>(in)),
          stdout_(static_cast<::core::option::Option<ChildStdout>&&>(out)),
          stderr_(static_cast<::core::option::Option<ChildStderr>&&>(err)) {}
    Child(Child&&) = default;
    Child& operator=(Child&&) = default;

    u32 id() const { return static_cast<u32>(handle.id()); }
    // SIGKILL; succeeds without sending once the child was reaped.
    ::vesk::io::Result<::core::Unit> kill() { return handle.kill(); }
    // Closes stdin first, so a child reading its input sees end of file.
    ::vesk::io::Result<ExitStatus> wait();
    // Absent while the child runs; stdin stays open.
    ::vesk::io::Result<::core::option::Option<ExitStatus>> try_wait();
    // The platform handle; the pipe ends still held are closed.
    ::vesk::sys::process::unix::unix::Process into_inner();
    // Consumes the handle's pipes: closes stdin, collects stdout and stderr
    // (both at once when both are pipes) and waits. A read error panics
    // with the unwrap message.
    ::vesk::io::Result<Output> wait_with_output();
};

}  // namespace vesk::process

KELM_FMT_FORM(core::fmt::Display, ::vesk::process::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitStatus);
KELM_FMT_FORM(core::fmt::Display, ::vesk::process::ExitStatusError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitStatusError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ExitCode);
// Command forms: see the platform builder's.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::Command);
// Stdio { .. }
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::Stdio);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::CommandArgs);
// CommandEnvs { iter: [..] }
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::CommandEnvs);
// Output { status: .., stdout: .., stderr: .. }, each byte vector quoted
// when it is UTF-8, else a list of numbers.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::Output);
// "ChildStdin { .. }" and the like; Child shows only its pipe ends.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ChildStdin);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ChildStdout);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::ChildStderr);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::process::Child);

#pragma pop_macro("unix")
