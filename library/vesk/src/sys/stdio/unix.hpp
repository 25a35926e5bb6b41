// The platform standard streams: stateless values over the fixed
// descriptors 0, 1 and 2. Each primitive is one system call; nothing is
// buffered, locked or allocated, so the standard-error writer stays usable
// in signal handlers, after allocation failure and while any stream lock
// is held. They never close their descriptor.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <errno.h>

#include <type_traits>

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>
#include <vesk/sys/fd/unix.hpp>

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

// True for the Os error EBADF: a closed standard descriptor.
inline bool is_ebadf(const ::vesk::io::Error& e) {
    ::core::option::Option<i32> code = e.raw_os_error();
    return code.is_some() && *code == EBADF;
}

// The single-call primitives are defined here. The operations built from
// them (read_to_end, read_exact, ..., write_all, write_all_vectored,
// write_fmt) are vesk::io's shared algorithms over these primitives and are
// defined with the standard streams in vesk/io/stdio.cpp: the platform
// layer runs no retry loop.
struct Stdin {
    Result<usize> read(SliceMut<u8> buf) const { return ::vesk::sys::fd::unix::raw::read(STDIN_FD, buf); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const {
        return ::vesk::sys::fd::unix::raw::read_vectored(STDIN_FD, bufs);
    }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return ::vesk::sys::fd::unix::raw::read_buf(STDIN_FD, cursor); }
    Result<usize> read_to_end(Vec<u8>& buf) const;
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
    Result<usize> read_to_string(String& buf) const;
};

// The operations of both output streams over their descriptor.
template <i32 FD>
struct Output {
    Result<usize> write(Slice<u8> b) const { return ::vesk::sys::fd::unix::raw::write(FD, b); }
    Result<usize> write_vectored(Slice<IoSlice> b) const { return ::vesk::sys::fd::unix::raw::write_vectored(FD, b); }
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const { return Unit{}; }
};

struct Stdout : Output<STDOUT_FD> {
    Result<Unit> write_all(Slice<u8> b) const;
    Result<Unit> write_all_vectored(SliceMut<IoSlice> b) const;
    Result<Unit> write_fmt(::core::fmt::Arguments a) const;
};

struct Stderr : Output<STDERR_FD> {
    Result<Unit> write_all(Slice<u8> b) const;
    Result<Unit> write_all_vectored(SliceMut<IoSlice> b) const;
    // What fatal runtime errors and panic reports are written through.
    Result<Unit> write_fmt(::core::fmt::Arguments a) const;
};

// The platform stream over descriptor FD (1 or 2).
template <i32 FD>
using OutputStream = std::conditional_t<FD == STDOUT_FD, Stdout, Stderr>;

extern const Stderr STDERR;

}  // namespace vesk::sys::stdio::unix

#pragma pop_macro("unix")
