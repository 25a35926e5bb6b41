// The platform standard streams: stateless values over the fixed
// descriptors 0, 1 and 2. Each primitive is one system call; nothing is
// buffered, locked or allocated, so the standard-error writer stays usable
// in signal handlers, after allocation failure and while any stream lock
// is held. They never close their descriptor.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>

namespace vesk::sys::stdio::unix {

using ::core::Slice;
using ::core::SliceMut;
using ::vesk::io::BorrowedBuf;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::String;
using ::vesk::io::Vec;
using ::vesk::io::error::Unit;

inline constexpr i32 STDIN_FD = 0;
inline constexpr i32 STDOUT_FD = 1;
inline constexpr i32 STDERR_FD = 2;

// Writes every byte of `text` to descriptor 2, retrying EINTR and short
// writes. Returns the errno of the first failure, 0 on success.
int write_all_raw(::core::Str text);

// True for the Os error EBADF: a closed standard descriptor.
bool is_ebadf(const ::vesk::io::Error& e);

struct Stdin {
    Result<usize> read(SliceMut<u8> buf) const;
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const;
    Result<Unit> read_buf(BorrowedBuf& cursor) const;
    Result<usize> read_to_end(Vec<u8>& buf) const;
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
    Result<usize> read_to_string(String& buf) const;
};

// The operations of both output streams, over their descriptor.
namespace out {
Result<usize> write(i32 fd, Slice<u8> buf);
Result<usize> write_vectored(i32 fd, Slice<IoSlice> bufs);
// Loops until all is written: EINTR repeats, 0 accepted is WriteZero.
Result<Unit> write_all(i32 fd, Slice<u8> buf);
Result<Unit> write_all_vectored(i32 fd, SliceMut<IoSlice> bufs);
// Each piece written completely; the first I/O error ends the request and
// is returned. A formatting failure without one panics.
Result<Unit> write_fmt(i32 fd, ::core::fmt::Arguments args);
}  // namespace out

struct Stdout {
    Result<usize> write(Slice<u8> b) const { return out::write(STDOUT_FD, b); }
    Result<usize> write_vectored(Slice<IoSlice> b) const { return out::write_vectored(STDOUT_FD, b); }
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const { return Unit{}; }
    Result<Unit> write_all(Slice<u8> b) const { return out::write_all(STDOUT_FD, b); }
    Result<Unit> write_all_vectored(SliceMut<IoSlice> b) const { return out::write_all_vectored(STDOUT_FD, b); }
    Result<Unit> write_fmt(::core::fmt::Arguments a) const;
};

struct Stderr {
    Result<usize> write(Slice<u8> b) const { return out::write(STDERR_FD, b); }
    Result<usize> write_vectored(Slice<IoSlice> b) const { return out::write_vectored(STDERR_FD, b); }
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const { return Unit{}; }
    Result<Unit> write_all(Slice<u8> b) const { return out::write_all(STDERR_FD, b); }
    Result<Unit> write_all_vectored(SliceMut<IoSlice> b) const { return out::write_all_vectored(STDERR_FD, b); }
    // What fatal runtime errors and panic reports are written through.
    Result<Unit> write_fmt(::core::fmt::Arguments a) const;
};

// The standard-error writer as a `vesk::io::Write` object; its data
// pointer may be any address (the writer has no state).
extern const ::vesk::io::WriteVTable STDERR_WRITE_VTABLE;
extern const Stderr STDERR;

}  // namespace vesk::sys::stdio::unix

#pragma pop_macro("unix")
