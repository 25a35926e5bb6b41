// The platform TCP stream and listener of `vesk::sys::net::connection::socket`:
// one `Socket` each, every option and mode kept by the kernel.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/net/socket_addr.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/io.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::sys::net::connection::socket {

using ::core::Slice;
using ::core::SliceMut;
using ::core::io::borrowed_buf::BorrowedBuf;
using ::core::net::socket_addr::SocketAddr;
using ::core::option::Option;
using ::core::time::Duration;
using ::vesk::io::Error;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using unix::ShutdownDirection;
using unix::Socket;

// TimedOut "connection timed out" and Uncategorized "no error set after
// POLLHUP", both of connect_timeout.
extern const ::vesk::io::error::StaticErrorMessage CONNECT_TIMED_OUT;
extern const ::vesk::io::error::StaticErrorMessage NO_ERROR_AFTER_POLLHUP;

// The poll time of connect_timeout for what remains of its time-out: whole
// milliseconds (saturating), at least 1 and at most the C int maximum.
i32 poll_timeout_ms(Duration remaining);

// The options shared by streams and listeners of both families.
Result<Unit> set_ttl(const Socket& s, u32 ttl);
Result<u32> ttl(const Socket& s);

class TcpStream {
public:
    explicit TcpStream(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    // Connects a new socket of the address's family; an interrupted
    // connect is issued again and its EISCONN counts as success.
    struct connect_ {
        static Result<TcpStream> inner(const SocketAddr& addr);
    };
    // Connects in non-blocking mode and waits for the connection at most
    // `timeout`; the stream comes back in blocking mode.
    static Result<TcpStream> connect_timeout(const SocketAddr& addr, Duration timeout);

    const Socket& socket() const { return inner_; }
    Socket into_socket() { return static_cast<Socket&&>(inner_); }

    Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return inner_.read_buf(cursor); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }
    Result<usize> write(Slice<u8> buf) const { return inner_.send(buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return inner_.write_vectored(bufs); }

    Result<SocketAddr> peer_addr() const;
    Result<SocketAddr> socket_addr() const;
    Result<Unit> shutdown(ShutdownDirection how) const { return inner_.shutdown(how); }
    Result<TcpStream> duplicate() const;

    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_timeout(d, true); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_timeout(d, false); }
    Result<Option<Duration>> read_timeout() const { return inner_.timeout(true); }
    Result<Option<Duration>> write_timeout() const { return inner_.timeout(false); }
    Result<Unit> set_linger(Option<Duration> d) const { return inner_.set_linger(d); }
    Result<Option<Duration>> linger() const { return inner_.linger(); }
    Result<Unit> set_nodelay(bool on) const;
    Result<bool> nodelay() const;
    Result<Unit> set_keepalive(bool on) const;
    Result<bool> keepalive() const;
    Result<Unit> set_ttl(u32 v) const { return socket::set_ttl(inner_, v); }
    Result<u32> ttl() const { return socket::ttl(inner_); }
    Result<Unit> set_quickack(bool on) const;
    Result<bool> quickack() const;
    // Whole seconds, capped at the C int maximum; nanoseconds are dropped.
    Result<Unit> set_deferaccept(Duration d) const;
    Result<Duration> deferaccept() const;
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    Socket inner_;
};
static_assert(sizeof(TcpStream) == 4);

// What accept gives: the connected stream and the peer's address.
struct Accepted {
    TcpStream stream;
    SocketAddr addr;
};

class TcpListener {
public:
    explicit TcpListener(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    // A new socket of the address's family with SO_REUSEADDR, bound and
    // listening with a backlog of 128.
    struct bind_ {
        static Result<TcpListener> inner(const SocketAddr& addr);
    };

    const Socket& socket() const { return inner_; }
    Socket into_socket() { return static_cast<Socket&&>(inner_); }

    Result<SocketAddr> socket_addr() const;
    Result<Accepted> accept() const;
    Result<TcpListener> duplicate() const;
    Result<Unit> set_ttl(u32 v) const { return socket::set_ttl(inner_, v); }
    Result<u32> ttl() const { return socket::ttl(inner_); }
    Result<Unit> set_only_v6(bool on) const;
    Result<bool> only_v6() const;
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    Socket inner_;
};
static_assert(sizeof(TcpListener) == 4);

}  // namespace vesk::sys::net::connection::socket

// TcpStream { addr: A, peer: P, fd: N } and TcpListener { addr: A, fd: N };
// an address the kernel does not report is left out.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::net::connection::socket::TcpStream);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::net::connection::socket::TcpListener);

#pragma pop_macro("unix")
