/*
 * Opens, configures and accepts TCP connections on top of the platform socket. Connecting and
 * binding follow one pattern: make a socket of the address's family, convert the address to C
 * form, run the calls in order, and wrap the socket in a stream or listener only once all of them
 * succeeded. Until then a local owns the descriptor, so an early return closes it. The objects
 * cache no options or addresses; getters, and the debug output too, ask the kernel each time.
 */
#include <vesk/sys/net/connection/socket.hpp>

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <core/fmt/builders.hpp>
#include <vesk/sys/pal/unix/time.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::net::connection::socket {

using ::core::result::Err;
using ::vesk::sys::pal::unix::time::Timespec;

const ::vesk::io::error::StaticErrorMessage CONNECT_TIMED_OUT = KELM_IO_CONST_ERROR(TimedOut, "connection timed out");
const ::vesk::io::error::StaticErrorMessage NO_ERROR_AFTER_POLLHUP =
    KELM_IO_CONST_ERROR(Uncategorized, "no error set after POLLHUP");

namespace {

// Moves the error of a failed step into a result of another type. `r` must hold an error, and its
// error is moved out by the call.
template <class T>
Result<T> fail(Result<Unit>& r) {
    return Err(static_cast<Error&&>(r.error()));
}

}  // namespace

// Fractions of a millisecond are dropped: 1 s and 500000000 ns give 1000 + 500 = 1500, while
// 999999 ns gives 0 and is raised to 1.
i32 poll_timeout_ms(Duration remaining) {
    u64 ms;
    if (__builtin_mul_overflow(remaining.secs, u64{1000}, &ms)) ms = ~u64{0};
    if (__builtin_add_overflow(ms, u64{remaining.nanos / 1000000}, &ms)) ms = ~u64{0};
    // A poll time of 0 returns at once, which would make the loop in connect_timeout spin through
    // its last millisecond.
    if (ms == 0) return 1;
    // The cap is about 24.8 days; a longer time-out is covered by further rounds of the caller's
    // loop.
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(ms);
}

// IP_TTL on every socket. An IPv6 socket keeps IP_TTL too (it governs the
// IPv4-mapped traffic) and gets the same number as its unicast hop limit,
// which is what its native traffic uses; `ttl` reads IP_TTL back.
Result<Unit> set_ttl(const Socket& s, u32 v) {
    Result<Unit> r = s.set_u32_opt(IPPROTO_IP, IP_TTL, v);
    if (r.is_err()) return r;
    Result<i32> domain = s.int_opt(SOL_SOCKET, SO_DOMAIN);
    if (domain.is_err()) return Err(static_cast<Error&&>(domain.error()));
    // The hop limit option belongs to IPv6 sockets, so other families stop here. If the second
    // option fails on an IPv6 socket, the new IP_TTL stays in force although an error is returned.
    if (domain.value() != AF_INET6) return Unit{};
    return s.set_u32_opt(IPPROTO_IPV6, IPV6_UNICAST_HOPS, v);
}

Result<u32> ttl(const Socket& s) { return s.u32_opt(IPPROTO_IP, IP_TTL); }

Result<TcpStream> TcpStream::connect_::inner(const SocketAddr& addr) {
    Result<Socket> s = Socket::new_(family_of(addr), SOCK_STREAM);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    SocketAddrCRepr c = socket_addr_to_c(addr);
    for (;;) {
        Result<Unit> r = s.value().connect(c.as_ptr(), c.len);
        if (r.is_ok()) break;
        // An error without an OS number becomes 0, which matches neither case below and is
        // returned as it is.
        i32 e = r.error().raw_os_error().value_or(0);
        if (e == EINTR) continue;
        // A connect that an interrupted one already completed.
        if (e == EISCONN) break;
        return fail<TcpStream>(r);  // the socket closes on the way out
    }
    return TcpStream(static_cast<Socket&&>(s.value()));
}

// Starts the connect without blocking, then polls for writability against a monotonic deadline.
// The time-out covers the wait only, since the clock starts after the connect call.
Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, Duration timeout) {
    Result<Socket> made = Socket::new_(family_of(addr), SOCK_STREAM);
    if (made.is_err()) return Err(static_cast<Error&&>(made.error()));
    Socket s = static_cast<Socket&&>(made.value());
    // Every early return below closes `s`.
    Result<Unit> nb = s.set_nonblocking(true);
    if (nb.is_err()) return fail<TcpStream>(nb);
    SocketAddrCRepr c = socket_addr_to_c(addr);
    Result<Unit> conn = s.connect(c.as_ptr(), c.len);
    // Blocking mode is restored before the connect result is examined, so both the immediate
    // success and the later one return a blocking stream. The pending connect goes on in the
    // kernel regardless of the mode.
    Result<Unit> blocking = s.set_nonblocking(false);
    if (blocking.is_err()) return fail<TcpStream>(blocking);
    if (conn.is_ok()) return TcpStream(static_cast<Socket&&>(s));
    // EINPROGRESS is the one error that means the connect is still under way; the others are
    // final.
    if (conn.error().raw_os_error().value_or(0) != EINPROGRESS) return fail<TcpStream>(conn);
    // Tested only for a pending connect, so one that completes or fails at once reports that
    // result even with a zero time-out.
    if (timeout.is_zero()) return Err(Error::from_static(&unix::ZERO_TIMEOUT));

    Timespec start = Timespec::now(::vesk::sys::pal::unix::time::CLOCK_MONOTONIC_ID);
    for (;;) {
        auto since = Timespec::sub_timespec(Timespec::now(::vesk::sys::pal::unix::time::CLOCK_MONOTONIC_ID), start);
        // A failed subtraction counts as no time elapsed instead of ending the wait.
        Duration elapsed = since.is_ok() ? since.value() : Duration::zero();
        if (elapsed.secs > timeout.secs || (elapsed.secs == timeout.secs && elapsed.nanos >= timeout.nanos))
            return Err(Error::from_static(&CONNECT_TIMED_OUT));
        // The test above leaves elapsed strictly below timeout, so the subtraction has a value.
        // With a time-out of 2.5 s and 1.2 s elapsed, 1.3 s remain and poll gets 1300.
        Duration remaining = timeout.checked_sub(elapsed).value();
        struct pollfd p {
            s.as_raw_fd(), POLLOUT, 0
        };
        int n = ::poll(&p, 1, poll_timeout_ms(remaining));
        if (n == -1) {
            // An interrupted poll goes back to the clock, so repeated signals can't stretch the
            // time-out.
            if (errno == EINTR) continue;
            return Err(Error::last_os_error());
        }
        // Not yet a time-out: the poll time may have been truncated or capped, so the deadline
        // test at the top of the loop decides.
        if (n == 0) continue;
        // Checked before success is assumed, because a failed connect can report POLLOUT together
        // with these flags. poll sets both without being asked, hence only POLLOUT is requested.
        if (p.revents & (POLLHUP | POLLERR)) {
            Result<Option<Error>> pending = s.take_error();
            if (pending.is_err()) return Err(static_cast<Error&&>(pending.error()));
            if (pending.value().is_some()) return Err(pending.value().take_value());
            return Err(Error::from_static(&NO_ERROR_AFTER_POLLHUP));
        }
        return TcpStream(static_cast<Socket&&>(s));
    }
}

Result<SocketAddr> TcpStream::peer_addr() const { return peer_addr_of(inner_); }

Result<SocketAddr> TcpStream::socket_addr() const { return local_addr_of(inner_); }

Result<TcpStream> TcpStream::duplicate() const {
    Result<Socket> s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return TcpStream(static_cast<Socket&&>(s.value()));
}

Result<Unit> TcpStream::set_nodelay(bool on) const { return inner_.set_flag(IPPROTO_TCP, TCP_NODELAY, on); }
Result<bool> TcpStream::nodelay() const { return inner_.flag(IPPROTO_TCP, TCP_NODELAY); }
Result<Unit> TcpStream::set_keepalive(bool on) const { return inner_.set_flag(SOL_SOCKET, SO_KEEPALIVE, on); }
Result<bool> TcpStream::keepalive() const { return inner_.flag(SOL_SOCKET, SO_KEEPALIVE); }
// Linux does not hold this setting for good: the stack may leave quick-ack mode later, so a caller
// that depends on it has to set it again.
Result<Unit> TcpStream::set_quickack(bool on) const { return inner_.set_flag(IPPROTO_TCP, TCP_QUICKACK, on); }
Result<bool> TcpStream::quickack() const { return inner_.flag(IPPROTO_TCP, TCP_QUICKACK); }

// The seconds are capped before the cast, which would otherwise change larger values: 5000000000 s
// is passed as 2147483647. A duration of 5.9 s is passed as 5, and one below a second as 0.
Result<Unit> TcpStream::set_deferaccept(Duration d) const {
    return inner_.set_int_opt(IPPROTO_TCP, TCP_DEFER_ACCEPT,
                              static_cast<i32>(d.secs > 0x7FFFFFFF ? 0x7FFFFFFF : d.secs));
}

// Linux keeps this option as a count of retransmissions, so the seconds read back may differ from
// those set.
Result<Duration> TcpStream::deferaccept() const {
    Result<u32> v = inner_.u32_opt(IPPROTO_TCP, TCP_DEFER_ACCEPT);
    if (v.is_err()) return Err(static_cast<Error&&>(v.error()));
    return Duration::from_secs(v.value());
}

Result<TcpListener> TcpListener::bind_::inner(const SocketAddr& addr) {
    Result<Socket> made = Socket::new_(family_of(addr), SOCK_STREAM);
    if (made.is_err()) return Err(static_cast<Error&&>(made.error()));
    Socket s = static_cast<Socket&&>(made.value());
    // Has to come before bind to take effect. Without it, bind fails with EADDRINUSE while earlier
    // connections on the port are still in TIME_WAIT.
    Result<Unit> r = s.set_flag(SOL_SOCKET, SO_REUSEADDR, true);
    if (r.is_err()) return fail<TcpListener>(r);
    SocketAddrCRepr c = socket_addr_to_c(addr);
    r = s.bind(c.as_ptr(), c.len);
    if (r.is_err()) return fail<TcpListener>(r);
    // The kernel lowers the backlog to its somaxconn limit if that is smaller.
    r = s.listen(128);
    if (r.is_err()) return fail<TcpListener>(r);
    return TcpListener(static_cast<Socket&&>(s));
}

Result<SocketAddr> TcpListener::socket_addr() const { return local_addr_of(inner_); }

Result<Accepted> TcpListener::accept() const {
    unix::SockAddrBuf peer;
    // `peer` is filled by this call, so it is converted only after the error check.
    Result<Socket> s = inner_.accept(peer);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    // The stream owns the descriptor from here, so both an unknown family
    // and the length assertion's panic close it.
    TcpStream stream(static_cast<Socket&&>(s.value()));
    Result<SocketAddr> a = from_buf(peer);
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return Accepted{static_cast<TcpStream&&>(stream), a.value()};
}

Result<TcpListener> TcpListener::duplicate() const {
    Result<Socket> s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return TcpListener(static_cast<Socket&&>(s.value()));
}

Result<Unit> TcpListener::set_only_v6(bool on) const { return inner_.set_flag(IPPROTO_IPV6, IPV6_V6ONLY, on); }
Result<bool> TcpListener::only_v6() const { return inner_.flag(IPPROTO_IPV6, IPV6_V6ONLY); }

}  // namespace vesk::sys::net::connection::socket

namespace core::fmt {

using ::vesk::sys::net::connection::socket::SocketAddr;

bool Debug<::vesk::sys::net::connection::socket::TcpStream>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const ::vesk::sys::net::connection::socket::TcpStream*>(value);
    auto d = f.debug_struct("TcpStream");
    ::vesk::io::Result<SocketAddr> local = s.socket_addr();
    if (local.is_ok()) d.field("addr", local.value());
    ::vesk::io::Result<SocketAddr> peer = s.peer_addr();
    // An unconnected socket has no peer and getpeername fails; the field is then left out and the
    // formatting still goes on.
    if (peer.is_ok()) d.field("peer", peer.value());
    i32 fd = s.socket().as_raw_fd();
    return d.field("fd", fd).finish();
}

bool Debug<::vesk::sys::net::connection::socket::TcpListener>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const ::vesk::sys::net::connection::socket::TcpListener*>(value);
    auto d = f.debug_struct("TcpListener");
    ::vesk::io::Result<SocketAddr> local = s.socket_addr();
    if (local.is_ok()) d.field("addr", local.value());
    // Printed whether or not the address could be read, so the output names the descriptor even
    // then.
    i32 fd = s.socket().as_raw_fd();
    return d.field("fd", fd).finish();
}

}  // namespace core::fmt

#pragma pop_macro("unix")
