// `vesk::net::socket_addr::ToSocketAddrs<T>`: what a value of type T names
// as socket addresses, for the connect, bind and send-to entry points.
//
// `ToSocketAddrs<T>::to_socket_addrs(const T*)` gives an I/O result holding
// an iterator (`next()` until None):
//   - a text "host:port" (Str, String, a literal): a socket address text
//     converts without any lookup; otherwise the text splits at its last ':',
//     the port part is an optional '+' and digits up to 65535, and the host
//     part goes to the resolver. Fails with "invalid socket address" (no
//     ':') or "invalid port value", or with the lookup's error.
//   - a pair (host, port): an IP address text without lookup, else resolved.
//   - a SocketAddr, SocketAddrV4/V6, an (IpAddr, port) pair, a slice of
//     SocketAddr: the addresses themselves, no lookup and no failure.
#pragma once

#include <utility>

#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/net.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/helpers/vec_iter.hpp>

namespace vesk::net::socket_addr {

using ::core::Slice;
using ::core::Str;
using ::core::net::IpAddr;
using ::core::net::SocketAddr;
using ::core::net::SocketAddrV4;
using ::core::net::SocketAddrV6;

// The addresses of a text or a looked-up host, in the resolver's order.
using IntoIter = ::vesk::sys::helpers::vec_iter::VecIter<SocketAddr>;

// One address given directly.
struct OnceAddr {
    ::core::option::Option<SocketAddr> addr;
    ::core::option::Option<SocketAddr> next() {
        auto a = addr;
        addr = ::core::option::None;
        return a;
    }
};

// The addresses of a borrowed slice, copied out one by one.
struct SliceAddrs {
    Slice<SocketAddr> rest;
    ::core::option::Option<SocketAddr> next() {
        if (rest.len == 0) return ::core::option::None;
        rest.len--;
        return ::core::option::Some(*rest.ptr++);
    }
};

template <class T>
struct ToSocketAddrs;

template <>
struct ToSocketAddrs<Str> {
    using Iter = IntoIter;
    static ::vesk::io::Result<IntoIter> to_socket_addrs(const Str* self);
};

template <>
struct ToSocketAddrs<::alloc::string::String> {
    using Iter = IntoIter;
    static ::vesk::io::Result<IntoIter> to_socket_addrs(const ::alloc::string::String* self) {
        Str s = self->as_str();
        return ToSocketAddrs<Str>::to_socket_addrs(&s);
    }
};

template <usize N>
struct ToSocketAddrs<char[N]> {
    using Iter = IntoIter;
    static ::vesk::io::Result<IntoIter> to_socket_addrs(const char (*self)[N]) {
        Str s(*self, N - 1);
        return ToSocketAddrs<Str>::to_socket_addrs(&s);
    }
};

template <>
struct ToSocketAddrs<std::pair<Str, u16>> {
    using Iter = IntoIter;
    static ::vesk::io::Result<IntoIter> to_socket_addrs(const std::pair<Str, u16>* self);
};

template <>
struct ToSocketAddrs<std::pair<::alloc::string::String, u16>> {
    using Iter = IntoIter;
    static ::vesk::io::Result<IntoIter> to_socket_addrs(const std::pair<::alloc::string::String, u16>* self) {
        std::pair<Str, u16> p{self->first.as_str(), self->second};
        return ToSocketAddrs<std::pair<Str, u16>>::to_socket_addrs(&p);
    }
};

template <>
struct ToSocketAddrs<SocketAddr> {
    using Iter = OnceAddr;
    static ::vesk::io::Result<OnceAddr> to_socket_addrs(const SocketAddr* self) {
        return OnceAddr{::core::option::Some(*self)};
    }
};

template <>
struct ToSocketAddrs<SocketAddrV4> {
    using Iter = OnceAddr;
    static ::vesk::io::Result<OnceAddr> to_socket_addrs(const SocketAddrV4* self) {
        return OnceAddr{::core::option::Some(SocketAddr::V4(*self))};
    }
};

template <>
struct ToSocketAddrs<SocketAddrV6> {
    using Iter = OnceAddr;
    static ::vesk::io::Result<OnceAddr> to_socket_addrs(const SocketAddrV6* self) {
        return OnceAddr{::core::option::Some(SocketAddr::V6(*self))};
    }
};

template <>
struct ToSocketAddrs<std::pair<IpAddr, u16>> {
    using Iter = OnceAddr;
    static ::vesk::io::Result<OnceAddr> to_socket_addrs(const std::pair<IpAddr, u16>* self) {
        return OnceAddr{::core::option::Some(SocketAddr::new_(self->first, self->second))};
    }
};

template <>
struct ToSocketAddrs<Slice<SocketAddr>> {
    using Iter = SliceAddrs;
    static ::vesk::io::Result<SliceAddrs> to_socket_addrs(const Slice<SocketAddr>* self) { return SliceAddrs{*self}; }
};

// InvalidInput "invalid socket address" and "invalid port value".
extern const ::vesk::io::error::StaticErrorMessage INVALID_SOCKET_ADDRESS;
extern const ::vesk::io::error::StaticErrorMessage INVALID_PORT_VALUE;

}  // namespace vesk::net::socket_addr
