// `vesk::sys::net::connection::socket::unix::Socket`: the platform socket
// under every TCP, UDP and Unix-domain socket.
//
// One owned descriptor and nothing else: every option, mode and time-out
// lives in the kernel. Each operation is one system call with its raw
// result (a -1 becomes the Os error of errno, EINTR included), except
// accept, which repeats an interrupted accept4. Addresses cross this layer
// in C form: a pointer and a length going in, a 128-byte storage and the
// length the kernel reported coming out.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/io/borrowed_buf.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/io.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::sys::net::connection::socket::unix {

using ::core::Slice;
using ::core::SliceMut;
using ::core::io::borrowed_buf::BorrowedBuf;
using ::core::option::Option;
using ::core::time::Duration;
using ::vesk::io::Error;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::sys::fd::unix::FileDesc;

// The `how` of shutdown(2), passed unchanged.
enum class ShutdownDirection : u8 { ReadHalf = 0, WriteHalf = 1, BothHalves = 2 };

// What the kernel fills with an address: the size and alignment of the C
// sockaddr_storage, and the length it reported.
struct SockAddrBuf {
    alignas(8) u8 storage[128];
    u32 len;
};

class Socket;
struct SocketPair;

class Socket {
public:
    explicit Socket(FileDesc fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    // Takes ownership of `fd`; -1 panics "fd != -1".
    static Socket from_raw_fd(i32 fd) { return Socket(FileDesc::from_raw_fd(fd)); }

    // socket(family, type | SOCK_CLOEXEC, 0).
    static Result<Socket> new_(i32 family, i32 type);
    // socketpair(family, type | SOCK_CLOEXEC, 0).
    static Result<SocketPair> new_pair(i32 family, i32 type);

    i32 as_raw_fd() const { return fd_.as_raw_fd(); }
    const FileDesc& as_inner() const { return fd_; }
    FileDesc into_inner() { return static_cast<FileDesc&&>(fd_); }

    // recv(fd, buf, len, flags).
    Result<usize> recv_with_flags(SliceMut<u8> buf, i32 flags) const;
    Result<usize> read(SliceMut<u8> buf) const { return recv_with_flags(buf, 0); }
    Result<usize> peek(SliceMut<u8> buf) const;
    // recv into the cursor's unfilled part, which then advances.
    Result<Unit> read_buf(BorrowedBuf& cursor) const;
    // readv with at most 1024 buffers.
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
    // recvfrom(fd, buf, len, flags, from, 128): the count, `from` filled.
    Result<usize> recv_from_with_flags(SliceMut<u8> buf, i32 flags, SockAddrBuf& from) const;

    // send(fd, buf, len, MSG_NOSIGNAL): a closed peer is an error, never
    // a signal.
    Result<usize> send(Slice<u8> buf) const;
    // Vectored sends go out through sendmsg with MSG_NOSIGNAL (at most 1024
    // buffers) rather than writev, so that a peer that has gone away cannot
    // raise SIGPIPE through them either.
    Result<usize> write_vectored(Slice<IoSlice> bufs) const;
    // Plain write(2) of the whole buffer, no flag.
    Result<usize> write(Slice<u8> buf) const { return fd_.write(buf); }
    // sendto(fd, buf, len, MSG_NOSIGNAL, to, to_len).
    Result<usize> send_to(Slice<u8> buf, const void* to, u32 to_len) const;

    // connect(2) once; the caller decides about EINTR.
    Result<Unit> connect(const void* addr, u32 len) const;
    Result<Unit> bind(const void* addr, u32 len) const;
    Result<Unit> listen(i32 backlog) const;
    // accept4(fd, peer, 128, SOCK_CLOEXEC), repeated while interrupted.
    Result<Socket> accept(SockAddrBuf& peer) const;
    // getsockname / getpeername into a zero-filled storage.
    Result<Unit> socket_addr(SockAddrBuf& out) const;
    Result<Unit> peer_addr(SockAddrBuf& out) const;

    Result<Unit> shutdown(ShutdownDirection how) const;
    // ioctl FIONBIO with 1 or 0.
    Result<Unit> set_nonblocking(bool on) const { return fd_.set_nonblocking(on); }
    // SO_ERROR: none when no error is pending.
    Result<Option<Error>> take_error() const;
    Result<Socket> try_clone() const;

    // Options as 4-byte C ints: a flag is 1 or 0 going in and non-zero
    // coming out; a number is the int's bits.
    Result<Unit> set_int_opt(i32 level, i32 name, i32 value) const;
    Result<i32> int_opt(i32 level, i32 name) const;
    Result<Unit> set_flag(i32 level, i32 name, bool on) const { return set_int_opt(level, name, on ? 1 : 0); }
    Result<bool> flag(i32 level, i32 name) const;
    Result<Unit> set_u32_opt(i32 level, i32 name, u32 v) const { return set_int_opt(level, name, static_cast<i32>(v)); }
    Result<u32> u32_opt(i32 level, i32 name) const;
    // Any other option value, passed as bytes.
    Result<Unit> setsockopt(i32 level, i32 name, const void* value, u32 len) const;
    // Reads into `value`, zero-filled by the caller, at most `len` bytes.
    Result<Unit> getsockopt(i32 level, i32 name, void* value, u32 len) const;

    // SO_RCVTIMEO (`read` true) or SO_SNDTIMEO. Absent clears the
    // time-out; a zero Duration is refused.
    Result<Unit> set_timeout(Option<Duration> dur, bool read) const;
    Result<Option<Duration>> timeout(bool read) const;
    // SO_LINGER in whole seconds.
    Result<Unit> set_linger(Option<Duration> dur) const;
    Result<Option<Duration>> linger() const;

private:
    FileDesc fd_;
};
static_assert(sizeof(Socket) == 4);

struct SocketPair {
    Socket first;
    Socket second;
};

// InvalidInput "cannot set a 0 duration timeout".
extern const ::vesk::io::error::StaticErrorMessage ZERO_TIMEOUT;

// The struct timeval of a present time-out: seconds capped at 2^63 - 1,
// microseconds truncated, and one microsecond where both come out zero.
struct Timeval {
    i64 sec;
    i64 usec;
};
Timeval timeval_of(Duration d);
// A struct timeval read back as a Duration; a carry of the microseconds
// that overflows the seconds panics "overflow in Duration::new".
Duration duration_of(i64 sec, i64 usec);

}  // namespace vesk::sys::net::connection::socket::unix

#pragma pop_macro("unix")
