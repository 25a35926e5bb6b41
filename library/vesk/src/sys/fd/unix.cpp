/*
 * Turns the C library's descriptor calls into Result values: byte and buffer counts are clamped
 * first, then a return of -1 becomes an Error built from errno before another call can overwrite
 * it. The functions in raw take a bare descriptor number and own nothing, while the FileDesc
 * methods pass the number of the descriptor they own. Positioned reads and writes take an explicit
 * offset and leave the file position alone.
 */
#include <vesk/sys/fd/unix.hpp>

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>

namespace vesk::sys::fd::unix {

using ::core::result::Err;
using ::vesk::io::Error;

namespace {

using raw::cap_len;
// The kernel rejects an overlong vector with EINVAL, so the list is cut instead. Of 1500 buffers
// the first 1024 are passed, and the caller has to submit the rest after the short count.
inline int cap_iov(usize n) { return static_cast<int>(n > ::vesk::io::IOV_LIMIT ? ::vesk::io::IOV_LIMIT : n); }

Result<usize> cvt_size(ssize_t r) {
    if (r == -1) return Err(Error::last_os_error());
    return static_cast<usize>(r);
}

Result<Unit> cvt_unit(int r) {
    if (r == -1) return Err(Error::last_os_error());
    return Unit{};
}

// The vectored calls reinterpret arrays of these slices as iovec arrays, so the element size has
// to match.
static_assert(sizeof(IoSlice) == sizeof(struct iovec) && sizeof(IoSliceMut) == sizeof(struct iovec));

}  // namespace

void close_fd(i32 fd) { (void)::close(fd); }

// The minimum of 3 keeps the duplicate off the standard stream numbers even when one of them is
// closed. Close-on-exec is set in the same call, leaving no gap in which another thread's fork and
// exec could inherit the descriptor.
Result<i32> dup_cloexec(i32 fd) {
    int r = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (r == -1) return Err(Error::last_os_error());
    return r;
}

Result<Unit> dup2(i32 src, i32 dst) { return cvt_unit(::dup2(src, dst)); }

namespace raw {

Result<usize> read(i32 fd, SliceMut<u8> buf) { return cvt_size(::read(fd, buf.ptr, cap_len(buf.len))); }

Result<Unit> read_buf(i32 fd, BorrowedBuf& cursor) {
    ssize_t r = ::read(fd, cursor.unfilled_ptr(), cap_len(cursor.unfilled_len()));
    if (r == -1) return Err(Error::last_os_error());
    // Only bytes the kernel has written may count as filled. At end of file r is 0 and the cursor
    // does not move.
    cursor.advance(static_cast<usize>(r));
    return Unit{};
}

Result<usize> read_vectored(i32 fd, SliceMut<IoSliceMut> bufs) {
    return cvt_size(::readv(fd, reinterpret_cast<const struct iovec*>(bufs.ptr), cap_iov(bufs.len)));
}

Result<usize> write_vectored(i32 fd, Slice<IoSlice> bufs) {
    return cvt_size(::writev(fd, reinterpret_cast<const struct iovec*>(bufs.ptr), cap_iov(bufs.len)));
}

}  // namespace raw

Result<usize> FileDesc::read_at(SliceMut<u8> buf, u64 offset) const {
    return cvt_size(::pread64(as_raw_fd(), buf.ptr, cap_len(buf.len), static_cast<off64_t>(offset)));
}

Result<Unit> FileDesc::read_buf_at(BorrowedBuf& cursor, u64 offset) const {
    ssize_t r = ::pread64(as_raw_fd(), cursor.unfilled_ptr(), cap_len(cursor.unfilled_len()),
                          static_cast<off64_t>(offset));
    if (r == -1) return Err(Error::last_os_error());
    cursor.advance(static_cast<usize>(r));
    return Unit{};
}

Result<usize> FileDesc::read_vectored_at(SliceMut<IoSliceMut> bufs, u64 offset) const {
    return cvt_size(::preadv(as_raw_fd(), reinterpret_cast<const struct iovec*>(bufs.ptr), cap_iov(bufs.len),
                             static_cast<off_t>(offset)));
}

Result<usize> FileDesc::write_at(Slice<u8> buf, u64 offset) const {
    return cvt_size(::pwrite64(as_raw_fd(), buf.ptr, cap_len(buf.len), static_cast<off64_t>(offset)));
}

Result<usize> FileDesc::write_vectored_at(Slice<IoSlice> bufs, u64 offset) const {
    return cvt_size(::pwritev(as_raw_fd(), reinterpret_cast<const struct iovec*>(bufs.ptr), cap_iov(bufs.len),
                              static_cast<off_t>(offset)));
}

Result<Unit> FileDesc::set_cloexec() const {
    int flags = ::fcntl(as_raw_fd(), F_GETFD);
    if (flags == -1) return Err(Error::last_os_error());
    if (flags & FD_CLOEXEC) return Unit{};
    return cvt_unit(::fcntl(as_raw_fd(), F_SETFD, flags | FD_CLOEXEC));
}

Result<Unit> FileDesc::set_nonblocking(bool nonblocking) const {
    int v = nonblocking ? 1 : 0;
    return cvt_unit(::ioctl(as_raw_fd(), FIONBIO, &v));
}

Result<FileDesc> FileDesc::try_clone() const {
    // The clone shares the open file description, so file position and non-blocking mode are
    // common to both.
    Result<i32> r = dup_cloexec(as_raw_fd());
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    return FileDesc::from_raw_fd(r.value());
}

}  // namespace vesk::sys::fd::unix

namespace core::fmt {

bool Debug<::vesk::sys::fd::unix::FileDesc>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple_field1_finish(
        "FileDesc", ::core::panicking::debug_object(static_cast<const ::vesk::sys::fd::unix::FileDesc*>(value)->as_owned()));
}

}  // namespace core::fmt
