/*
 * Sets up a listening stream socket and turns each accepted connection into an owned UnixStream.
 * Setup must bind before it listens, and the listener is built only when both have succeeded.
 * Incoming merely repeats accept on a listener it points to, so that listener must outlive it and
 * stay in place.
 */
#include <vesk/os/unix/net/listener.hpp>

#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::listener {

using ::core::result::Err;
using ::vesk::io::Error;
namespace domain = ::vesk::sys::net::connection::socket::unix::domain;
using ::vesk::sys::net::connection::socket::unix::SockAddrBuf;

Result<UnixListener> UnixListener::bind_addr(const SocketAddr& address) {
    auto s = ::vesk::os::unix::net::addr::bound_socket(domain::SOCK_STREAM_, address);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    // -1: the kernel's own limit.
    auto l = s.value().listen(-1);
    if (l.is_err()) return Err(static_cast<Error&&>(l.error()));
    return UnixListener(static_cast<Socket&&>(s.value()));
}

Result<Accepted> UnixListener::accept() const {
    SockAddrBuf peer{};
    auto s = inner_.accept(peer);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    // The stream takes ownership before the address is checked, so the early return below closes
    // the new connection through its destructor.
    UnixStream stream(static_cast<Socket&&>(s.value()));
    auto a = SocketAddr::from_storage(peer);
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return Accepted{static_cast<UnixStream&&>(stream), a.value()};
}

Result<SocketAddr> UnixListener::local_addr() const { return ::vesk::os::unix::net::addr::local_addr_of(inner_); }

Result<UnixListener> UnixListener::try_clone() const {
    auto s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UnixListener(static_cast<Socket&&>(s.value()));
}

Option<Result<UnixStream>> Incoming::next() {
    auto a = listener_->accept();
    // A failed accept is handed out as an item and does not end the iteration, so on a
    // non-blocking listener with nothing waiting each call yields an error. A loop over it needs
    // its own way to stop.
    if (a.is_err()) return Result<UnixStream>(Err(static_cast<Error&&>(a.error())));
    return Result<UnixStream>(static_cast<UnixStream&&>(a.value().stream));
}

}  // namespace vesk::os::unix::net::listener

bool core::fmt::Debug<::vesk::os::unix::net::listener::UnixListener>::fmt(const void* value, Formatter& f) {
    const auto* l = static_cast<const ::vesk::os::unix::net::listener::UnixListener*>(value);
    // No peer is asked for: a listening socket is not connected to one.
    return ::vesk::os::unix::net::addr::debug_socket(f, "UnixListener", l->as_inner(), false);
}

#pragma pop_macro("unix")
