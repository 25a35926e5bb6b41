#include <vesk/sys/stdio/unix.hpp>

#include <errno.h>
#include <unistd.h>

#include <vesk/sys/fd/unix.hpp>

namespace vesk::sys::stdio::unix {

namespace raw = ::vesk::sys::fd::unix::raw;

int write_all_raw(::core::Str text) {
    const u8* p = text.ptr;
    usize left = text.len;
    while (left > 0) {
        ssize_t n = ::write(STDERR_FD, p, left > ::vesk::io::READ_LIMIT ? ::vesk::io::READ_LIMIT : left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        left -= static_cast<usize>(n);
    }
    return 0;
}

bool is_ebadf(const ::vesk::io::Error& e) {
    ::core::option::Option<i32> code = e.raw_os_error();
    return code.is_some() && *code == EBADF;
}

// ---------------------------------------------------------------- input

Result<usize> Stdin::read(SliceMut<u8> buf) const { return raw::read(STDIN_FD, buf); }
Result<usize> Stdin::read_vectored(SliceMut<IoSliceMut> bufs) const { return raw::read_vectored(STDIN_FD, bufs); }
Result<Unit> Stdin::read_buf(BorrowedBuf& cursor) const { return raw::read_buf(STDIN_FD, cursor); }

namespace {
Result<usize> stdin_read(void*, SliceMut<u8> b) { return raw::read(STDIN_FD, b); }
Result<usize> stdin_read_to_end(void* s, Vec<u8>& b) { return static_cast<const Stdin*>(s)->read_to_end(b); }
}  // namespace

Result<usize> Stdin::read_to_end(Vec<u8>& buf) const {
    return ::vesk::io::default_read_to_end(nullptr, &stdin_read, buf, ::core::option::None);
}
Result<Unit> Stdin::read_exact(SliceMut<u8> buf) const {
    return ::vesk::io::default_read_exact(nullptr, &stdin_read, buf);
}
Result<Unit> Stdin::read_buf_exact(BorrowedBuf& cursor) const {
    return ::vesk::io::default_read_buf_exact(
        nullptr, [](void*, BorrowedBuf& c) { return raw::read_buf(STDIN_FD, c); }, cursor);
}
Result<usize> Stdin::read_to_string(String& buf) const {
    return ::vesk::io::default_read_to_string(const_cast<Stdin*>(this), &stdin_read_to_end, buf);
}

// ---------------------------------------------------------------- output

namespace out {

Result<usize> write(i32 fd, Slice<u8> buf) { return raw::write(fd, buf); }
Result<usize> write_vectored(i32 fd, Slice<IoSlice> bufs) { return raw::write_vectored(fd, bufs); }

namespace {
// The descriptor travels as the "writer" pointer of the shared loops.
Result<usize> write_fd(void* fd, Slice<u8> b) { return raw::write(static_cast<i32>(reinterpret_cast<usize>(fd)), b); }
Result<usize> write_vectored_fd(void* fd, Slice<IoSlice> b) {
    return raw::write_vectored(static_cast<i32>(reinterpret_cast<usize>(fd)), b);
}
Result<Unit> write_all_fd(void* fd, Slice<u8> b) { return ::vesk::io::default_write_all(fd, &write_fd, b); }
void* fd_ptr(i32 fd) { return reinterpret_cast<void*>(static_cast<usize>(fd)); }
}  // namespace

Result<Unit> write_all(i32 fd, Slice<u8> buf) { return ::vesk::io::default_write_all(fd_ptr(fd), &write_fd, buf); }

Result<Unit> write_all_vectored(i32 fd, SliceMut<IoSlice> bufs) {
    return ::vesk::io::default_write_all_vectored(fd_ptr(fd), &write_vectored_fd, bufs);
}

Result<Unit> write_fmt(i32 fd, ::core::fmt::Arguments args) {
    return ::vesk::io::default_write_fmt::write_fmt(fd_ptr(fd), &write_all_fd, args);
}

}  // namespace out

Result<Unit> Stdout::write_fmt(::core::fmt::Arguments a) const { return out::write_fmt(STDOUT_FD, a); }
Result<Unit> Stderr::write_fmt(::core::fmt::Arguments a) const { return out::write_fmt(STDERR_FD, a); }

const Stderr STDERR{};

const ::vesk::io::WriteVTable STDERR_WRITE_VTABLE{
    nullptr,
    0,
    1,
    [](void*, Slice<u8> b) { return STDERR.write(b); },
    [](void*, Slice<IoSlice> b) { return STDERR.write_vectored(b); },
    [](const void*) { return true; },
    [](void*) { return STDERR.flush(); },
    [](void*, Slice<u8> b) { return STDERR.write_all(b); },
    [](void*, SliceMut<IoSlice> b) { return STDERR.write_all_vectored(b); },
    [](void*, ::core::fmt::Arguments a) { return STDERR.write_fmt(a); },
};

}  // namespace vesk::sys::stdio::unix
