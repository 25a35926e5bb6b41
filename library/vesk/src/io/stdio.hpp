// The standard streams, printing and output capture.
//
// Layers, bottom up: the platform streams (vesk::sys::stdio::unix); the raw
// wrappers here, which read a closed standard descriptor (EBADF) as an
// input at its end and an output that accepts everything; the process-wide
// objects (STDIN_CELL, STDOUT_CELL, stderr::INSTANCE); the handles and their
// locks. Standard output is a 1024-byte line writer behind a re-entrant
// lock; standard error has no buffer; standard input reads through an
// 8192-byte buffer behind an ordinary mutex.
//
// The cell borrow of standard output and standard error lasts for one
// primitive operation only, never while program code runs: a Display
// routine that prints to the stream it is being printed to re-enters the
// lock and finds the cell free.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <atomic>
#include <new>

#include <alloc/sync.hpp>
#include <alloc/vec.hpp>
#include <core/cell.hpp>
#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/io/buffered/bufreader.hpp>
#include <vesk/io/buffered/linewriter.hpp>
#include <vesk/io.hpp>
#include <vesk/sync/once_lock.hpp>
#include <vesk/sync/poison/mutex.hpp>
#include <vesk/sync/reentrant_lock.hpp>
#include <vesk/sys/fd/unix.hpp>
#include <vesk/sys/stdio/unix.hpp>
#include <vesk/sys/thread_local/native/eager.hpp>
#include <vesk/thread/local.hpp>

namespace vesk::os::unix::io {
template <class H>
struct StdioExt;
}  // namespace vesk::os::unix::io

namespace vesk::io::stdio {

inline constexpr usize STDOUT_BUFFER_CAPACITY = 1024;
inline constexpr usize IO_CHUNK_SIZE = 8192;

// ---------------------------------------------------------------- raw wrappers

struct StdinRaw {
    Result<usize> read(SliceMut<u8> buf) const;
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const;
    Result<Unit> read_buf(BorrowedBuf& cursor) const;
    Result<usize> read_to_end(Vec<u8>& buf) const;
    Result<usize> read_to_string(String& buf) const;
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
};

// Output on descriptor 1 or 2 with EBADF counted as complete success.
// write and write_all are inline: they sit on the printing path.
template <i32 FD>
struct StdOutputRaw {
    Result<usize> write(Slice<u8> buf) const {
        Result<usize> r = ::vesk::sys::stdio::unix::OutputStream<FD>{}.write(buf);
        if (r.is_err() && ::vesk::sys::stdio::unix::is_ebadf(r.error())) return buf.len;
        return r;
    }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const;
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const { return Unit{}; }
    Result<Unit> write_all(Slice<u8> buf) const {
        Result<Unit> r = ::vesk::sys::stdio::unix::OutputStream<FD>{}.write_all(buf);
        if (r.is_err() && ::vesk::sys::stdio::unix::is_ebadf(r.error())) return Unit{};
        return r;
    }
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) const;
    Result<Unit> write_fmt(::core::fmt::Arguments args) const;
};
struct StdoutRaw : StdOutputRaw<1> {};
struct StderrRaw : StdOutputRaw<2> {};
extern template struct StdOutputRaw<1>;
extern template struct StdOutputRaw<2>;

// ---------------------------------------------------------------- process-wide objects

// Storage that is never destroyed, so that a once-cell holding it stays a
// trivially destructible static.
template <class T>
struct Leaked {
    alignas(T) u8 bytes[sizeof(T)];

    // Builds the value in place (a returned Leaked is never copied).
    template <class... A>
    explicit Leaked(A&&... args) {
        ::new (bytes) T(static_cast<A&&>(args)...);
    }
    Leaked(const Leaked&) = delete;
    Leaked& operator=(const Leaked&) = delete;

    T* get() { return std::launder(reinterpret_cast<T*>(bytes)); }
    const T* get() const { return std::launder(reinterpret_cast<const T*>(bytes)); }
};

using StdoutWriter = buffered::linewriter::LineWriter<StdoutRaw>;
using StdoutInner = ::vesk::sync::reentrant_lock::ReentrantLock<::core::cell::RefCell<StdoutWriter>>;
using StderrInner = ::vesk::sync::reentrant_lock::ReentrantLock<::core::cell::RefCell<StderrRaw>>;
using StdinReader = buffered::bufreader::BufReader<StdinRaw>;
using StdinInner = ::vesk::sync::poison::mutex::Mutex<StdinReader>;

// Empty (the Once not started) until first use; never freed.
extern ::vesk::sync::once_lock::OnceLock<Leaked<StdoutInner>> STDOUT_CELL;
extern ::vesk::sync::once_lock::OnceLock<Leaked<StdinInner>> STDIN_CELL;

namespace stderr {
// Zero bytes at load: an unlocked lock over a free cell.
extern StderrInner INSTANCE;
}  // namespace stderr

// ---------------------------------------------------------------- standard output

class StdoutLock : public WriteDefaults<StdoutLock> {
public:
    explicit StdoutLock(StdoutInner* l);
    StdoutLock(StdoutLock&& o) = default;

    Result<usize> write(Slice<u8> buf);
    Result<usize> write_vectored(Slice<IoSlice> bufs);
    bool is_write_vectored() const { return true; }
    Result<Unit> flush();
    Result<Unit> write_all(Slice<u8> buf);
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs);
    Result<Unit> write_fmt(::core::fmt::Arguments args);

private:
    // The takeover borrows the cell under the held lock.
    template <class H>
    friend struct ::vesk::os::unix::io::StdioExt;
    ::core::cell::RefCell<StdoutWriter>& cell() const { return guard_.lock()->data; }
    ::vesk::sync::reentrant_lock::ReentrantLockGuard<::core::cell::RefCell<StdoutWriter>> guard_;
};

class Stdout {
public:
    explicit Stdout(StdoutInner* l) : inner_(l) {}
    StdoutLock lock() const { return StdoutLock(inner_); }

    Result<usize> write(Slice<u8> buf) const;
    Result<usize> write_vectored(Slice<IoSlice> bufs) const;
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const;
    Result<Unit> write_all(Slice<u8> buf) const;
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) const;
    // Holds the lock for the whole text; one write_all per piece.
    Result<Unit> write_fmt(::core::fmt::Arguments args) const;

private:
    StdoutInner* inner_;
};

// The standard-output handle, creating STDOUT_CELL on first use.
Stdout stdout();

// ---------------------------------------------------------------- standard error

class StderrLock : public WriteDefaults<StderrLock> {
public:
    explicit StderrLock(StderrInner* l);
    StderrLock(StderrLock&& o) = default;

    Result<usize> write(Slice<u8> buf);
    Result<usize> write_vectored(Slice<IoSlice> bufs);
    bool is_write_vectored() const { return true; }
    // Nothing is buffered: only checks that the cell is free.
    Result<Unit> flush();
    Result<Unit> write_all(Slice<u8> buf);
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs);
    Result<Unit> write_fmt(::core::fmt::Arguments args);

private:
    // The takeover borrows the cell under the held lock.
    template <class H>
    friend struct ::vesk::os::unix::io::StdioExt;
    ::core::cell::RefCell<StderrRaw>& cell() const { return guard_.lock()->data; }
    ::vesk::sync::reentrant_lock::ReentrantLockGuard<::core::cell::RefCell<StderrRaw>> guard_;
};

class Stderr {
public:
    // The handle is the address of INSTANCE; no code runs to obtain it.
    Stderr() : inner_(&stderr::INSTANCE) {}
    StderrLock lock() const { return StderrLock(inner_); }

    Result<usize> write(Slice<u8> buf) const;
    Result<usize> write_vectored(Slice<IoSlice> bufs) const;
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const;
    Result<Unit> write_all(Slice<u8> buf) const;
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) const;
    Result<Unit> write_fmt(::core::fmt::Arguments args) const;

private:
    StderrInner* inner_;
};

// ---------------------------------------------------------------- standard input

class StdinLock {
public:
    explicit StdinLock(StdinInner* m);
    StdinLock(StdinLock&& o) = default;

    Result<usize> read(SliceMut<u8> buf);
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs);
    Result<Unit> read_buf(BorrowedBuf& cursor);
    Result<Unit> read_exact(SliceMut<u8> buf);
    Result<Unit> read_buf_exact(BorrowedBuf& cursor);
    Result<usize> read_to_end(Vec<u8>& buf);
    Result<usize> read_to_string(String& buf);
    Result<Slice<u8>> fill_buf();
    void consume(usize n);
    Result<usize> read_until(u8 delim, Vec<u8>& buf);
    Result<usize> read_line(String& buf);

private:
    StdinReader& reader() const { return *guard_; }
    ::vesk::sync::poison::mutex::MutexGuard<StdinReader> guard_;
};

class Stdin {
public:
    explicit Stdin(StdinInner* m) : inner_(m) {}
    // Never fails: poisoning is ignored.
    StdinLock lock() const { return StdinLock(inner_); }

    Result<usize> read(SliceMut<u8> buf) const;
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const;
    Result<Unit> read_buf(BorrowedBuf& cursor) const;
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
    Result<usize> read_to_end(Vec<u8>& buf) const;
    Result<usize> read_to_string(String& buf) const;
    Result<usize> read_line(String& buf) const;
    // Consumes the handle; the returned lock keeps standard input locked
    // while the caller's line iterator lives.
    StdinLock lines() const { return lock(); }

private:
    StdinInner* inner_;
};

// The standard-input handle, creating STDIN_CELL on first use.
Stdin stdin();

// ---------------------------------------------------------------- printing and capture

// A capture sink: a shared, locked byte buffer.
using LocalStream = ::alloc::sync::Arc<::vesk::sync::poison::mutex::Mutex<Vec<u8>>>;
}  // namespace vesk::io::stdio
// Freeing a sink whose last reference goes is the library's exported code.
extern template void ::vesk::io::stdio::LocalStream::drop_slow();
namespace vesk::io::stdio {

// Set by the first capture call that is given a sink; never cleared.
extern std::atomic<u8> CAPTURE_EVER_ENABLED;
// The calling thread's sink; all-zero bytes are an empty slot.
extern __thread ::vesk::sys::thread_local_::native::eager::EagerSlot<Option<LocalStream>> THREAD_CAPTURE_SINK;

// True when the text went to the calling thread's sink.
bool print_to_buffer_if_capture_used(::core::fmt::Arguments args);
// Installs (or, with none, removes) the calling thread's sink and returns
// the previous one; fails once the thread's thread-locals are destroyed.
::core::result::Result<Option<LocalStream>, ::vesk::thread::local::AccessError> try_set_output_capture(
    Option<LocalStream> sink);
// As try_set_output_capture; panics where that fails.
Option<LocalStream> set_output_capture(Option<LocalStream> sink);

// The printing entry points of compiled code. A failed write panics with
// "failed printing to stdout: {error}" (or stderr).
void _print(::core::fmt::Arguments args);
void _eprint(::core::fmt::Arguments args);
// As _eprint, ignoring write failures.
void attempt_print_to_stderr(::core::fmt::Arguments args);

// The exit-time cleanup of standard output: flushes what the line writer
// holds (only when the lock is free or already held by this thread) and
// leaves standard output unbuffered. Called once by the runtime cleanup
// (vesk::rt::cleanup), and not exported on its own.
__attribute__((visibility("hidden"))) void cleanup();

}  // namespace vesk::io::stdio

// "Name { .. }" for every handle and lock.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::Stdin);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::StdinLock);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::Stdout);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::StdoutLock);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::Stderr);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::stdio::StderrLock);

#pragma pop_macro("unix")
