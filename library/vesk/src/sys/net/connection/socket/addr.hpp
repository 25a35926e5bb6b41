// Socket address values to and from the C library's socket-address forms.
//
// To C: a V4 address becomes a sockaddr_in of 16 bytes, a V6 one a
// sockaddr_in6 of 28, the port in network order. From C: the family the
// kernel wrote decides the form; a length too short for it is a broken
// invariant of the caller (panic), another family is InvalidInput.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <core/net.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

namespace vesk::sys::net::connection::socket {

// A socket address in C form with its length, ready for bind, connect or
// sendto.
struct SocketAddrCRepr {
    union {
        ::sockaddr_in v4;
        ::sockaddr_in6 v6;
    };
    ::socklen_t len;

    const ::sockaddr* as_ptr() const { return reinterpret_cast<const ::sockaddr*>(&v4); }
};

// AF_INET or AF_INET6, as socket(2) wants it for the address.
inline int family_of(const ::core::net::SocketAddr& a) { return a.is_ipv4() ? AF_INET : AF_INET6; }

SocketAddrCRepr socket_addr_to_c(const ::core::net::SocketAddr& a);

// The address at `storage` (of `len` bytes as the kernel reported them;
// storage itself at least as large as its family's form when the length
// says so).
::vesk::io::Result<::core::net::SocketAddr> socket_addr_from_c(const ::sockaddr* storage, usize len);

}  // namespace vesk::sys::net::connection::socket
