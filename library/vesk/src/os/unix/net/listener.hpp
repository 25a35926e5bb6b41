// `vesk::os::unix::net::listener::UnixListener`: a Unix-domain socket that
// accepts stream connections.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/unix/net/addr.hpp>
#include <vesk/os/unix/net/stream.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::os::unix::net::listener {

using ::core::option::Option;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::stream::UnixStream;
using ::vesk::sys::net::connection::socket::unix::Socket;

struct Accepted {
    UnixStream stream;
    SocketAddr addr;
};

class Incoming;

class UnixListener {
public:
    explicit UnixListener(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    // A new socket bound to `address`, listening with the largest backlog
    // the kernel allows; a failed bind or listen closes it. Binding a path
    // creates the socket file, which nothing here removes.
    static Result<UnixListener> bind_addr(const SocketAddr& address);
    static Result<UnixListener> bind(::vesk::path::Path path) {
        auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.as_bytes());
        if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
        return bind_addr(SocketAddr::from_c(c.value()));
    }

    // The next connection and its peer's address; an interrupted accept is
    // repeated. An address that cannot be read closes the new connection.
    Result<Accepted> accept() const;
    Incoming incoming() const;

    Result<SocketAddr> local_addr() const;
    Result<UnixListener> try_clone() const;
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }
    Result<Option<::vesk::io::Error>> take_error() const { return inner_.take_error(); }

    const Socket& as_inner() const { return inner_; }

private:
    Socket inner_;
};
static_assert(sizeof(UnixListener) == 4);

// The connections of a listener, one accept each; never ends.
class Incoming {
public:
    explicit Incoming(const UnixListener& l) : listener_(&l) {}
    // Always present.
    Option<Result<UnixStream>> next();

private:
    const UnixListener* listener_;
};

inline Incoming UnixListener::incoming() const { return Incoming(*this); }

}  // namespace vesk::os::unix::net::listener

// UnixListener { fd: FileDesc(OwnedFd { fd: N }), local: ... }.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::unix::net::listener::UnixListener);

#pragma pop_macro("unix")
