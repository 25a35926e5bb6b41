/*
 * Turns host-and-port texts, and pairs of host and port, into an iterator over socket addresses.
 * Both public conversions first try to read the text as a numeric address, which gives a
 * one-element result through `one`. Only when that parse fails do they go to `resolve`, which asks
 * the system lookup and collects its entries in order. Errors come back as results: the two static
 * messages for malformed text, or the lookup's own error.
 */
#include <vesk/net/socket_addr.hpp>

#include <core/num/int_parse.hpp>
#include <vesk/sys/net/connection/socket/lookup.hpp>

namespace vesk::net::socket_addr {

const ::vesk::io::error::StaticErrorMessage INVALID_SOCKET_ADDRESS =
    KELM_IO_CONST_ERROR(InvalidInput, "invalid socket address");
const ::vesk::io::error::StaticErrorMessage INVALID_PORT_VALUE = KELM_IO_CONST_ERROR(InvalidInput, "invalid port value");

namespace {

using ::alloc::vec::Vec;
using ::core::result::Err;
using ::vesk::io::Result;

IntoIter one(SocketAddr a) {
    Vec<SocketAddr> v = Vec<SocketAddr>::with_capacity(1);
    v.push(a);
    return IntoIter(static_cast<Vec<SocketAddr>&&>(v));
}

// Every address of the lookup, in order. The first address decides whether
// anything is allocated; the resolver's list is released when `lh` goes,
// also when a malformed entry panics.
Result<IntoIter> resolve(Str host, u16 port) {
    auto r = ::vesk::sys::net::connection::socket::lookup_host(host, port);
    if (r.is_err()) return Err(static_cast<::vesk::io::Error&&>(r.error()));
    auto& lh = r.value();
    Vec<SocketAddr> v;
    auto first = lh.next();
    if (first.is_some()) {
        v = Vec<SocketAddr>::with_capacity(4);
        v.push(*first);
        for (auto a = lh.next(); a.is_some(); a = lh.next()) v.push(*a);
    }
    return IntoIter(static_cast<Vec<SocketAddr>&&>(v));
}

}  // namespace

Result<IntoIter> ToSocketAddrs<Str>::to_socket_addrs(const Str* self) {
    auto direct = SocketAddr::parse_ascii({self->ptr, self->len});
    if (direct.is_ok()) return one(direct.value());
    // After the scan `colon` is the index just past the last ':', so "localhost:80" gives 10: the
    // port text is the 2 bytes from there and the host the 9 bytes before the ':'.
    usize colon = self->len;
    while (colon > 0 && self->ptr[colon - 1] != ':') colon--;
    // Zero means no ':' at all; a ':' in first place leaves 1 and an empty host.
    if (colon == 0) return Err(::vesk::io::Error::from_static(&INVALID_SOCKET_ADDRESS));
    // An optional '+' and decimal digits: the unsigned integer grammar.
    auto port = ::core::str::traits::FromStr<u16>::from_str(Str(self->ptr + colon, self->len - colon));
    if (port.is_err()) return Err(::vesk::io::Error::from_static(&INVALID_PORT_VALUE));
    // Reached only with a valid port, so a bad one costs no lookup.
    return resolve(Str(self->ptr, colon - 1), port.value());
}

Result<IntoIter> ToSocketAddrs<std::pair<Str, u16>>::to_socket_addrs(const std::pair<Str, u16>* self) {
    auto ip = IpAddr::parse_ascii({self->first.ptr, self->first.len});
    if (ip.is_ok()) return one(SocketAddr::new_(ip.value(), self->second));
    return resolve(self->first, self->second);
}

}  // namespace vesk::net::socket_addr
