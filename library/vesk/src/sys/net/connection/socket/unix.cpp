/*
 * Wraps the socket system calls around one owned descriptor. Each method passes its arguments to
 * the kernel, then turns -1 into the error held in errno and other results into a count, a new
 * Socket or a plain success. Typed option methods go through int_opt and set_int_opt, which rest
 * on the raw getsockopt and setsockopt pair; time-outs and linger use that pair directly with
 * their C structs. errno must be read before another call can change it.
 */
#include <vesk/sys/net/connection/socket/unix.hpp>

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <core/panic/location.hpp>
#include <vesk/sys/fs/unix/cvt.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::net::connection::socket::unix {

using ::core::option::None;
using ::core::result::Err;

const ::vesk::io::error::StaticErrorMessage ZERO_TIMEOUT =
    KELM_IO_CONST_ERROR(InvalidInput, "cannot set a 0 duration timeout");

namespace {

using ::vesk::sys::fd::unix::raw::cap_len;

// The test for -1 comes before the cast, which would otherwise turn it into a huge byte count.
Result<usize> cvt_size(ssize_t r) {
    if (r == -1) return Err(Error::last_os_error());
    return static_cast<usize>(r);
}

using ::vesk::sys::fs::unix::cvt::unit;

// getsockname or getpeername into a zero-filled storage.
Result<Unit> name_of(int fd, int (*query)(int, struct sockaddr*, socklen_t*), SockAddrBuf& out) {
    memset(out.storage, 0, sizeof out.storage);
    // In and out: the room available going in, the address length coming out.
    socklen_t len = sizeof out.storage;
    if (query(fd, reinterpret_cast<struct sockaddr*>(out.storage), &len) == -1) return Err(Error::last_os_error());
    out.len = len;
    return Unit{};
}

// These sizes let the storage be handed over as a C address and keep the option structs at the
// layout expected here.
static_assert(sizeof(SockAddrBuf::storage) == sizeof(struct sockaddr_storage));
static_assert(sizeof(Timeval) == sizeof(struct timeval));
static_assert(sizeof(struct linger) == 8);

}  // namespace

// SOCK_CLOEXEC is set as part of the creation, so no other thread can fork and exec between the
// two and leak the descriptor.
Result<Socket> Socket::new_(i32 family, i32 type) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd == -1) return Err(Error::last_os_error());
    return Socket::from_raw_fd(fd);
}

Result<SocketPair> Socket::new_pair(i32 family, i32 type) {
    int fds[2];
    if (::socketpair(family, type | SOCK_CLOEXEC, 0, fds) == -1) return Err(Error::last_os_error());
    return SocketPair{Socket::from_raw_fd(fds[0]), Socket::from_raw_fd(fds[1])};
}

// A count of 0 is a success; on a stream it means that the peer has finished sending.
Result<usize> Socket::recv_with_flags(SliceMut<u8> buf, i32 flags) const {
    return cvt_size(::recv(as_raw_fd(), buf.ptr, cap_len(buf.len), flags));
}

Result<usize> Socket::peek(SliceMut<u8> buf) const { return recv_with_flags(buf, MSG_PEEK); }

Result<Unit> Socket::read_buf(BorrowedBuf& cursor) const {
    ssize_t r = ::recv(as_raw_fd(), cursor.unfilled_ptr(), cap_len(cursor.unfilled_len()), 0);
    if (r == -1) return Err(Error::last_os_error());
    // Advances by what actually arrived, so only bytes the kernel wrote count as filled; on error
    // the cursor stays put.
    cursor.advance(static_cast<usize>(r));
    return Unit{};
}

Result<usize> Socket::recv_from_with_flags(SliceMut<u8> buf, i32 flags, SockAddrBuf& from) const {
    memset(from.storage, 0, sizeof from.storage);
    socklen_t len = sizeof from.storage;
    ssize_t r = ::recvfrom(as_raw_fd(), buf.ptr, cap_len(buf.len), flags,
                           reinterpret_cast<struct sockaddr*>(from.storage), &len);
    if (r == -1) return Err(Error::last_os_error());
    // Set only on success; after an error `from` must not be read as an address.
    from.len = len;
    return static_cast<usize>(r);
}

Result<usize> Socket::send(Slice<u8> buf) const {
    return cvt_size(::send(as_raw_fd(), buf.ptr, cap_len(buf.len), MSG_NOSIGNAL));
}

Result<usize> Socket::write_vectored(Slice<IoSlice> bufs) const {
    struct msghdr msg {};
    // sendmsg only reads the array, though msg_iov is not const. The cast relies on IoSlice having
    // the layout of struct iovec.
    msg.msg_iov = const_cast<struct iovec*>(reinterpret_cast<const struct iovec*>(bufs.ptr));
    // Capping gives a short write where the kernel would refuse the whole call: of 1500 buffers
    // the first 1024 are offered, and the caller sends the rest later.
    msg.msg_iovlen = bufs.len > ::vesk::io::IOV_LIMIT ? ::vesk::io::IOV_LIMIT : bufs.len;
    return cvt_size(::sendmsg(as_raw_fd(), &msg, MSG_NOSIGNAL));
}

Result<usize> Socket::send_to(Slice<u8> buf, const void* to, u32 to_len) const {
    return cvt_size(::sendto(as_raw_fd(), buf.ptr, cap_len(buf.len), MSG_NOSIGNAL,
                             static_cast<const struct sockaddr*>(to), to_len));
}

// With a non-blocking socket a connect under way comes back as the error EINPROGRESS.
Result<Unit> Socket::connect(const void* addr, u32 len) const {
    return unit(::connect(as_raw_fd(), static_cast<const struct sockaddr*>(addr), len));
}

Result<Unit> Socket::bind(const void* addr, u32 len) const {
    return unit(::bind(as_raw_fd(), static_cast<const struct sockaddr*>(addr), len));
}

Result<Unit> Socket::listen(i32 backlog) const { return unit(::listen(as_raw_fd(), backlog)); }

Result<Socket> Socket::accept(SockAddrBuf& peer) const {
    for (;;) {
        // Storage and length are reset on each turn, since accept4 uses `len` as both input and
        // output.
        memset(peer.storage, 0, sizeof peer.storage);
        socklen_t len = sizeof peer.storage;
        int fd = ::accept4(as_raw_fd(), reinterpret_cast<struct sockaddr*>(peer.storage), &len, SOCK_CLOEXEC);
        if (fd != -1) {
            peer.len = len;
            return Socket::from_raw_fd(fd);
        }
        if (errno != EINTR) return Err(Error::last_os_error());
    }
}

Result<Unit> Socket::socket_addr(SockAddrBuf& out) const { return name_of(as_raw_fd(), ::getsockname, out); }

Result<Unit> Socket::peer_addr(SockAddrBuf& out) const { return name_of(as_raw_fd(), ::getpeername, out); }

// The enum values 0, 1 and 2 match SHUT_RD, SHUT_WR and SHUT_RDWR.
Result<Unit> Socket::shutdown(ShutdownDirection how) const {
    return unit(::shutdown(as_raw_fd(), static_cast<int>(how)));
}

// The outer error means that the query itself failed; the inner one is the socket's pending error,
// which the query clears.
Result<Option<Error>> Socket::take_error() const {
    Result<i32> e = int_opt(SOL_SOCKET, SO_ERROR);
    if (e.is_err()) return Err(static_cast<Error&&>(e.error()));
    if (e.value() == 0) return Option<Error>(None);
    return Option<Error>(Error::from_raw_os_error(e.value()));
}

Result<Socket> Socket::try_clone() const {
    Result<FileDesc> fd = fd_.try_clone();
    if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
    return Socket(static_cast<FileDesc&&>(fd.value()));
}

Result<Unit> Socket::setsockopt(i32 level, i32 name, const void* value, u32 len) const {
    return unit(::setsockopt(as_raw_fd(), level, name, value, len));
}

Result<Unit> Socket::getsockopt(i32 level, i32 name, void* value, u32 len) const {
    // The length the kernel writes back is dropped, so callers cannot see a shorter value; their
    // zero fill covers the remainder.
    socklen_t l = len;
    return unit(::getsockopt(as_raw_fd(), level, name, value, &l));
}

Result<Unit> Socket::set_int_opt(i32 level, i32 name, i32 value) const {
    int v = value;
    return setsockopt(level, name, &v, sizeof v);
}

Result<i32> Socket::int_opt(i32 level, i32 name) const {
    int v = 0;
    Result<Unit> r = getsockopt(level, name, &v, sizeof v);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    return v;
}

// Any non-zero int counts as on, not just 1.
Result<bool> Socket::flag(i32 level, i32 name) const {
    Result<i32> v = int_opt(level, name);
    if (v.is_err()) return Err(static_cast<Error&&>(v.error()));
    return v.value() != 0;
}

Result<u32> Socket::u32_opt(i32 level, i32 name) const {
    Result<i32> v = int_opt(level, name);
    if (v.is_err()) return Err(static_cast<Error&&>(v.error()));
    // Keeps the bits: an int of -1 reads as 4294967295.
    return static_cast<u32>(v.value());
}

Timeval timeval_of(Duration d) {
    constexpr u64 sec_max = 0x7FFFFFFFFFFFFFFF;
    // The cap keeps the cast from going negative. 1.5 s becomes sec 1, usec 500000.
    Timeval t{static_cast<i64>(d.secs > sec_max ? sec_max : d.secs), static_cast<i64>(d.nanos / 1000)};
    // A zero timeval means no time-out to the kernel, so 500 ns, which truncates to 0 and 0, is
    // raised to 1 microsecond.
    if (t.sec == 0 && t.usec == 0) t.usec = 1;
    return t;
}

Duration duration_of(i64 sec, i64 usec) {
    // The kernel hands back microseconds below 10^6; anything above is
    // carried into the seconds, and a carry that overflows them panics.
    u64 us = static_cast<u64>(usec);
    u64 s = static_cast<u64>(sec);
    // For sec 3 and usec 2500000, the carry of 2 gives 5 s and the remainder 500000 becomes
    // 500000000 ns.
    if (us >= 1000000 && __builtin_add_overflow(s, us / 1000000, &s)) ::core::time::duration_new_overflow(KELM_HERE());
    if (us >= 1000000) us %= 1000000;
    // After the reduction the product is at most 999999000, which fits in 32 bits.
    return Duration::new_(s, static_cast<u32>(us) * 1000u, KELM_HERE());
}

Result<Unit> Socket::set_timeout(Option<Duration> dur, bool read) const {
    // Left at zero when `dur` is absent, which is how the kernel is told to wait without limit.
    struct timeval tv {};
    if (dur.is_some()) {
        // Refused because a zero timeval would switch the time-out off instead of making it expire
        // at once.
        if (dur.value().is_zero()) return Err(Error::from_static(&ZERO_TIMEOUT));
        Timeval t = timeval_of(dur.value());
        tv.tv_sec = t.sec;
        tv.tv_usec = t.usec;
    }
    return setsockopt(SOL_SOCKET, read ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof tv);
}

Result<Option<Duration>> Socket::timeout(bool read) const {
    struct timeval tv {};
    Result<Unit> r = getsockopt(SOL_SOCKET, read ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof tv);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    // The reverse of set_timeout: zero in both fields stands for no time-out.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) return Option<Duration>(None);
    return Option<Duration>(duration_of(tv.tv_sec, tv.tv_usec));
}

Result<Unit> Socket::set_linger(Option<Duration> dur) const {
    struct linger l {};
    if (dur.is_some()) {
        l.l_onoff = 1;
        u64 s = dur.value().secs;
        // Fractions are dropped and large values capped at the int maximum: 1.9 s becomes 1, and
        // 500 ms becomes 0 with lingering still on.
        l.l_linger = static_cast<int>(s > 0x7FFFFFFF ? 0x7FFFFFFF : s);
    }
    return setsockopt(SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

Result<Option<Duration>> Socket::linger() const {
    struct linger l {};
    Result<Unit> r = getsockopt(SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    // Tests the switch, not the seconds, because on with 0 seconds is a setting of its own.
    if (l.l_onoff == 0) return Option<Duration>(None);
    // Going through u32 avoids sign extension: a negative int would otherwise become an enormous
    // 64-bit count.
    return Option<Duration>(Duration::from_secs(static_cast<u64>(static_cast<u32>(l.l_linger))));
}

}  // namespace vesk::sys::net::connection::socket::unix

#pragma pop_macro("unix")
