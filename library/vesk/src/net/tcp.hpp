// `vesk::net::tcp`: TCP streams and listeners over IPv4 and IPv6.
//
// Each type is one owned socket; options, modes and time-outs live in the
// kernel, and `try_clone` gives a second owner of the same connection.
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
#include <vesk/net/socket_addr.hpp>
#include <vesk/os/fd/owned.hpp>
#include <vesk/sys/net/connection/socket.hpp>

namespace vesk::net {

using ShutdownDirection = ::vesk::sys::net::connection::socket::unix::ShutdownDirection;

// InvalidInput "could not resolve to any addresses".
extern const ::vesk::io::error::StaticErrorMessage NO_ADDRESSES;

// Runs `f` on each address that `addr` names, in order, until one
// succeeds; otherwise the last failure is returned, or NO_ADDRESSES when
// there was no address at all. A failing conversion is returned as is.
template <class T, class A, class F>
::vesk::io::Result<T> each_addr(const A& addr, F f) {
    auto it = socket_addr::ToSocketAddrs<A>::to_socket_addrs(&addr);
    if (it.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(it.error()));
    ::core::option::Option<::vesk::io::Error> last;
    for (;;) {
        ::core::option::Option<::core::net::SocketAddr> a = it.value().next();
        if (a.is_none()) break;
        ::vesk::io::Result<T> r = f(a.value());
        if (r.is_ok()) return r;
        last = ::core::option::Option<::vesk::io::Error>(static_cast<::vesk::io::Error&&>(r.error()));
    }
    if (last.is_some()) return ::core::result::Err(last.take_value());
    return ::core::result::Err(::vesk::io::Error::from_static(&NO_ADDRESSES));
}

}  // namespace vesk::net

namespace vesk::net::tcp {

using ::vesk::net::each_addr;

using ::alloc::string::String;
using ::alloc::vec::Vec;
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
using ::vesk::os::fd::owned::BorrowedFd;
using ::vesk::os::fd::owned::OwnedFd;
namespace sys_socket = ::vesk::sys::net::connection::socket;

class TcpStream : public ::vesk::io::WriteDefaults<TcpStream> {
public:
    explicit TcpStream(sys_socket::TcpStream inner) : inner_(static_cast<sys_socket::TcpStream&&>(inner)) {}
    // Takes ownership of an open socket descriptor.
    explicit TcpStream(OwnedFd fd) : inner_(sys_socket::unix::Socket(::vesk::sys::fd::unix::FileDesc(static_cast<OwnedFd&&>(fd)))) {}
    static TcpStream from_raw_fd(i32 fd) { return TcpStream(OwnedFd::from_raw_fd(fd)); }

    // Connects to the first address of `addr` that accepts.
    template <class A>
    static Result<TcpStream> connect(const A& addr) {
        return each_addr<TcpStream>(addr, [](const SocketAddr& a) -> Result<TcpStream> {
            Result<sys_socket::TcpStream> s = sys_socket::TcpStream::connect_::inner(a);
            if (s.is_err()) return ::core::result::Err(static_cast<Error&&>(s.error()));
            return TcpStream(static_cast<sys_socket::TcpStream&&>(s.value()));
        });
    }
    static Result<TcpStream> connect_timeout(const SocketAddr& addr, Duration timeout);

    const sys_socket::TcpStream& as_inner() const { return inner_; }
    i32 as_raw_fd() const { return inner_.socket().as_raw_fd(); }
    BorrowedFd as_fd() const { return inner_.socket().as_inner().as_fd(); }
    OwnedFd into_fd() { return inner_.into_socket().into_inner().into_inner(); }
    i32 into_raw_fd() { return into_fd().into_raw_fd(); }

    Result<SocketAddr> peer_addr() const { return inner_.peer_addr(); }
    Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
    Result<Unit> shutdown(ShutdownDirection how) const { return inner_.shutdown(how); }
    Result<TcpStream> try_clone() const;

    // Read (also through a shared reference: every operation is const).
    Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return inner_.read_buf(cursor); }
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
    Result<usize> read_to_end(Vec<u8>& buf) const;
    Result<usize> read_to_string(String& buf) const;
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }

    // Write; nothing is buffered, so flush does nothing.
    Result<usize> write(Slice<u8> buf) const { return inner_.write(buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return inner_.write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() const { return Unit{}; }

    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_read_timeout(d); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_write_timeout(d); }
    Result<Option<Duration>> read_timeout() const { return inner_.read_timeout(); }
    Result<Option<Duration>> write_timeout() const { return inner_.write_timeout(); }
    Result<Unit> set_linger(Option<Duration> d) const { return inner_.set_linger(d); }
    Result<Option<Duration>> linger() const { return inner_.linger(); }
    Result<Unit> set_nodelay(bool on) const { return inner_.set_nodelay(on); }
    Result<bool> nodelay() const { return inner_.nodelay(); }
    Result<Unit> set_keepalive(bool on) const { return inner_.set_keepalive(on); }
    Result<bool> keepalive() const { return inner_.keepalive(); }
    Result<Unit> set_ttl(u32 v) const { return inner_.set_ttl(v); }
    Result<u32> ttl() const { return inner_.ttl(); }
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    sys_socket::TcpStream inner_;
};
static_assert(sizeof(TcpStream) == 4);

struct Accepted {
    TcpStream stream;
    SocketAddr addr;
};

class Incoming;
class IntoIncoming;

class TcpListener {
public:
    explicit TcpListener(sys_socket::TcpListener inner) : inner_(static_cast<sys_socket::TcpListener&&>(inner)) {}
    explicit TcpListener(OwnedFd fd) : inner_(sys_socket::unix::Socket(::vesk::sys::fd::unix::FileDesc(static_cast<OwnedFd&&>(fd)))) {}
    static TcpListener from_raw_fd(i32 fd) { return TcpListener(OwnedFd::from_raw_fd(fd)); }

    // Listens on the first address of `addr` that can be bound.
    template <class A>
    static Result<TcpListener> bind(const A& addr) {
        return each_addr<TcpListener>(addr, [](const SocketAddr& a) -> Result<TcpListener> {
            Result<sys_socket::TcpListener> l = sys_socket::TcpListener::bind_::inner(a);
            if (l.is_err()) return ::core::result::Err(static_cast<Error&&>(l.error()));
            return TcpListener(static_cast<sys_socket::TcpListener&&>(l.value()));
        });
    }

    const sys_socket::TcpListener& as_inner() const { return inner_; }
    i32 as_raw_fd() const { return inner_.socket().as_raw_fd(); }
    BorrowedFd as_fd() const { return inner_.socket().as_inner().as_fd(); }
    OwnedFd into_fd() { return inner_.into_socket().into_inner().into_inner(); }
    i32 into_raw_fd() { return into_fd().into_raw_fd(); }

    Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
    // Blocks for the next connection (accept4, repeated while interrupted).
    Result<Accepted> accept() const;
    Incoming incoming() const;
    IntoIncoming into_incoming();
    Result<TcpListener> try_clone() const;
    Result<Unit> set_ttl(u32 v) const { return inner_.set_ttl(v); }
    Result<u32> ttl() const { return inner_.ttl(); }
    Result<Unit> set_only_v6(bool on) const { return inner_.set_only_v6(on); }
    Result<bool> only_v6() const { return inner_.only_v6(); }
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    sys_socket::TcpListener inner_;
};
static_assert(sizeof(TcpListener) == 4);

// The connections of a borrowed listener, one accept per step; never ends.
class Incoming {
public:
    explicit Incoming(const TcpListener& l) : listener_(&l) {}
    Option<Result<TcpStream>> next();

private:
    const TcpListener* listener_;
};

// The same over an owned listener.
class IntoIncoming {
public:
    explicit IntoIncoming(TcpListener l) : listener_(static_cast<TcpListener&&>(l)) {}
    Option<Result<TcpStream>> next();

private:
    TcpListener listener_;
};

inline Incoming TcpListener::incoming() const { return Incoming(*this); }
inline IntoIncoming TcpListener::into_incoming() { return IntoIncoming(static_cast<TcpListener&&>(*this)); }

}  // namespace vesk::net::tcp

// The platform forms: TcpStream { addr: A, peer: P, fd: N } and
// TcpListener { addr: A, fd: N }.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::net::tcp::TcpStream);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::net::tcp::TcpListener);

#pragma pop_macro("unix")
