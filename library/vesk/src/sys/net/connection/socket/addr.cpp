/*
 * Converts socket addresses between the library's value type and the kernel's sockaddr layouts, in
 * both directions and without shared state. The family picks the layout: it comes from the address
 * value on the way out and from the stored header on the way in. Ports change byte order, while
 * address octets are copied as they are because both sides keep them in network order.
 */
#include <vesk/sys/net/connection/socket/addr.hpp>

#include <arpa/inet.h>

#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace vesk::sys::net::connection::socket {

namespace {

const ::vesk::io::error::StaticErrorMessage INVALID_ARGUMENT = KELM_IO_CONST_ERROR(InvalidInput, "invalid argument");

}  // namespace

SocketAddrCRepr socket_addr_to_c(const ::core::net::SocketAddr& a) {
    SocketAddrCRepr r;
    // Clears padding and sin_zero as well, so no stack bytes reach the kernel.
    __builtin_memset(&r, 0, sizeof r);
    if (a.is_ipv4()) {
        r.v4.sin_family = AF_INET;
        r.v4.sin_port = htons(a.v4.port);
        __builtin_memcpy(&r.v4.sin_addr, a.v4.ip.octets_, 4);
        r.len = sizeof(::sockaddr_in);
    } else {
        r.v6.sin6_family = AF_INET6;
        r.v6.sin6_port = htons(a.v6.port);
        // Copied without a byte swap here and on the way back, so a round trip preserves the
        // number.
        r.v6.sin6_flowinfo = a.v6.flowinfo;
        __builtin_memcpy(&r.v6.sin6_addr, a.v6.ip.octets_, 16);
        r.v6.sin6_scope_id = a.v6.scope_id;
        r.len = sizeof(::sockaddr_in6);
    }
    return r;
}

::vesk::io::Result<::core::net::SocketAddr> socket_addr_from_c(const ::sockaddr* storage, usize len) {
    ::sa_family_t family;
    // Only the family is read before the length is checked, so `storage` must hold at least that
    // field even when `len` is small.
    __builtin_memcpy(&family, &storage->sa_family, sizeof family);
    if (family == AF_INET) {
        if (len < sizeof(::sockaddr_in))
            ::core::panicking::panic("assertion failed: len >= size_of::<c::sockaddr_in>()", KELM_HERE());
        ::sockaddr_in in;
        // Copying into a local avoids reading the buffer through a type it may not be aligned for.
        __builtin_memcpy(&in, storage, sizeof in);
        ::core::net::SocketAddrV4 v4;
        __builtin_memcpy(v4.ip.octets_, &in.sin_addr, 4);
        v4.port = ntohs(in.sin_port);
        return ::core::net::SocketAddr::V4(v4);
    }
    if (family == AF_INET6) {
        if (len < sizeof(::sockaddr_in6))
            ::core::panicking::panic("assertion failed: len >= size_of::<c::sockaddr_in6>()", KELM_HERE());
        ::sockaddr_in6 in6;
        __builtin_memcpy(&in6, storage, sizeof in6);
        ::core::net::SocketAddrV6 v6;
        __builtin_memcpy(v6.ip.octets_, &in6.sin6_addr, 16);
        v6.port = ntohs(in6.sin6_port);
        v6.flowinfo = in6.sin6_flowinfo;
        v6.scope_id = in6.sin6_scope_id;
        return ::core::net::SocketAddr::V6(v6);
    }
    return ::core::result::Err(::vesk::io::error::Error::from_static(&INVALID_ARGUMENT));
}

}  // namespace vesk::sys::net::connection::socket
