// `vesk::sys::net::connection::socket`: the socket types over the platform
// socket, the C forms of addresses and host-name lookup.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/net/socket_addr.hpp>
#include <vesk/sys/net/connection/socket/addr.hpp>
#include <vesk/sys/net/connection/socket/lookup.hpp>
#include <vesk/io.hpp>
#include <vesk/sys/net/connection/socket/tcp.hpp>
#include <vesk/sys/net/connection/socket/udp.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::sys::net::connection::socket {

// The address the kernel filled into a storage.
inline Result<SocketAddr> from_buf(const unix::SockAddrBuf& b) {
    return socket_addr_from_c(reinterpret_cast<const ::sockaddr*>(b.storage), b.len);
}

// The socket's own address (getsockname) and its peer's (getpeername).
inline Result<SocketAddr> local_addr_of(const unix::Socket& s) {
    unix::SockAddrBuf b;
    Result<Unit> r = s.socket_addr(b);
    if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
    return from_buf(b);
}

inline Result<SocketAddr> peer_addr_of(const unix::Socket& s) {
    unix::SockAddrBuf b;
    Result<Unit> r = s.peer_addr(b);
    if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
    return from_buf(b);
}

}  // namespace vesk::sys::net::connection::socket

#pragma pop_macro("unix")
