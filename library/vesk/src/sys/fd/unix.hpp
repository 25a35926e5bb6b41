// `vesk::sys::fd::unix::FileDesc`: the platform descriptor under every
// file, pipe end, socket and standard stream.
//
// Each operation is exactly one system call; a failure becomes the Os
// error of its errno, EINTR included (the retrying loops live above). Lengths
// are capped at isize::MAX bytes and vectored calls at 1024 buffers.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <core/fmt/traits.hpp>
#include <core/io/borrowed_buf.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>
#include <vesk/os/fd/owned.hpp>

// write(2) is issued in place where the architecture's instruction is
// known, except under the sanitizers: their runtimes learn of descriptor
// writes (buffer checks, happens-before through pipes) only through the C
// library's function.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_FD_WRITE_IN_PLACE 0
#elif defined(__x86_64__)
#include <vesk/sys/fd/syscall_x86_64.hpp>
#define VESK_FD_WRITE_IN_PLACE 1
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
#include <vesk/sys/fd/syscall_ppc64le.hpp>
#define VESK_FD_WRITE_IN_PLACE 1
#else
#define VESK_FD_WRITE_IN_PLACE 0
#endif

namespace vesk::sys::fd::unix {

using ::core::Slice;
using ::core::SliceMut;
using ::core::io::borrowed_buf::BorrowedBuf;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::os::fd::owned::BorrowedFd;
using ::vesk::os::fd::owned::OwnedFd;

// close(2), result ignored.
void close_fd(i32 fd);
// fcntl(fd, F_DUPFD_CLOEXEC, 3).
Result<i32> dup_cloexec(i32 fd);
// dup2(src, dst): dst then refers to src's file description, without
// close-on-exec.
Result<Unit> dup2(i32 src, i32 dst);

// The one-call operations on a raw descriptor number; FileDesc and the
// standard streams (which own no descriptor) share them.
namespace raw {
// A byte count as one call may pass it: at most isize::MAX.
inline usize cap_len(usize n) { return n > ::vesk::io::READ_LIMIT ? ::vesk::io::READ_LIMIT : n; }

Result<usize> read(i32 fd, SliceMut<u8> buf);
Result<Unit> read_buf(i32 fd, BorrowedBuf& cursor);
Result<usize> read_vectored(i32 fd, SliceMut<IoSliceMut> bufs);
// Inline, and without the C library's function where it can: at the
// bottom of the printing path every call level left after the system call
// costs a mispredicted return, as the kernel leaves the return predictor
// empty. The in-place call sets no errno; its error comes back as -errno.
inline Result<usize> write(i32 fd, Slice<u8> buf) {
    usize n = cap_len(buf.len);
#if VESK_FD_WRITE_IN_PLACE
    long r = arch::syscall3(SYS_write, fd, reinterpret_cast<long>(buf.ptr), static_cast<long>(n));
    if (static_cast<unsigned long>(r) > static_cast<unsigned long>(-4096L)) [[unlikely]]
        return ::core::result::Err(::vesk::io::Error::from_raw_os_error(static_cast<i32>(-r)));
#else
    ssize_t r = ::write(fd, buf.ptr, n);
    if (r == -1) [[unlikely]] return ::core::result::Err(::vesk::io::Error::from_raw_os_error(errno));
#endif
    return static_cast<usize>(r);
}
Result<usize> write_vectored(i32 fd, Slice<IoSlice> bufs);
}  // namespace raw

class FileDesc {
public:
    explicit FileDesc(OwnedFd fd) : fd_(static_cast<OwnedFd&&>(fd)) {}
    // Takes ownership of `fd`; -1 panics "fd != -1".
    static FileDesc from_raw_fd(i32 fd) { return FileDesc(OwnedFd::from_raw_fd(fd)); }

    i32 as_raw_fd() const { return fd_.as_raw_fd(); }
    BorrowedFd as_fd() const { return BorrowedFd{fd_.as_raw_fd()}; }
    const OwnedFd& as_owned() const { return fd_; }
    OwnedFd into_inner() { return static_cast<OwnedFd&&>(fd_); }

    Result<usize> read(SliceMut<u8> buf) const { return raw::read(as_raw_fd(), buf); }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return raw::read_buf(as_raw_fd(), cursor); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return raw::read_vectored(as_raw_fd(), bufs); }
    Result<usize> read_at(SliceMut<u8> buf, u64 offset) const;
    Result<Unit> read_buf_at(BorrowedBuf& cursor, u64 offset) const;
    Result<usize> read_vectored_at(SliceMut<IoSliceMut> bufs, u64 offset) const;
    // The read-to-end loop without a size hint.
    Result<usize> read_to_end(::alloc::vec::Vec<u8>& buf) const;

    Result<usize> write(Slice<u8> buf) const { return raw::write(as_raw_fd(), buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return raw::write_vectored(as_raw_fd(), bufs); }
    Result<usize> write_at(Slice<u8> buf, u64 offset) const;
    Result<usize> write_vectored_at(Slice<IoSlice> bufs, u64 offset) const;

    // Sets FD_CLOEXEC unless it is already set (then one fcntl only).
    Result<Unit> set_cloexec() const;
    Result<Unit> set_nonblocking(bool nonblocking) const;
    Result<FileDesc> try_clone() const;

private:
    OwnedFd fd_;
};
static_assert(sizeof(FileDesc) == 4);

}  // namespace vesk::sys::fd::unix

// FileDesc(OwnedFd { fd: N }).
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fd::unix::FileDesc);

#pragma pop_macro("unix")
