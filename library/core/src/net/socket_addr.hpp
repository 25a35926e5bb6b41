// `core::net::socket_addr`: an IP address with a port (host order), and for
// IPv6 also the flow information and scope index.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/net/ip_addr.hpp>
#include <core/net/parser.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/traits.hpp>

namespace core::net::socket_addr {

using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::parser::AddrParseError;

struct SocketAddrV4 {
    Ipv4Addr ip;
    u16 port;

    static ::core::result::Result<SocketAddrV4, AddrParseError> parse_ascii(Slice<u8> b);
    bool operator==(const SocketAddrV4&) const = default;
};
static_assert(sizeof(SocketAddrV4) == 6 && __builtin_offsetof(SocketAddrV4, port) == 4);

struct SocketAddrV6 {
    Ipv6Addr ip;
    u32 flowinfo;
    u32 scope_id;
    u16 port;

    static ::core::result::Result<SocketAddrV6, AddrParseError> parse_ascii(Slice<u8> b);
    bool operator==(const SocketAddrV6&) const = default;
};
static_assert(sizeof(SocketAddrV6) == 28 && __builtin_offsetof(SocketAddrV6, port) == 24);

enum class SocketAddrTag : u8 { V4 = 0, V6 = 1 };

struct SocketAddr {
    SocketAddrTag tag;
    union {
        SocketAddrV4 v4;
        SocketAddrV6 v6;
    };

    static SocketAddr V4(SocketAddrV4 a) {
        SocketAddr r;
        r.tag = SocketAddrTag::V4;
        r.v4 = a;
        return r;
    }
    static SocketAddr V6(SocketAddrV6 a) {
        SocketAddr r;
        r.tag = SocketAddrTag::V6;
        r.v6 = a;
        return r;
    }
    // The socket address of an IP and a port; IPv6 with flow information
    // and scope 0.
    static SocketAddr new_(IpAddr ip, u16 port) {
        return ip.is_ipv4() ? V4(SocketAddrV4{ip.v4, port}) : V6(SocketAddrV6{ip.v6, 0, 0, port});
    }

    bool is_ipv4() const { return tag == SocketAddrTag::V4; }
    IpAddr ip() const { return is_ipv4() ? IpAddr::V4(v4.ip) : IpAddr::V6(v6.ip); }
    u16 port() const { return is_ipv4() ? v4.port : v6.port; }
    void set_port(u16 p) {
        if (is_ipv4()) v4.port = p;
        else v6.port = p;
    }

    // The IPv4 form first; the IPv6 form only when the IPv4 one does not match.
    static ::core::result::Result<SocketAddr, AddrParseError> parse_ascii(Slice<u8> b);

    bool operator==(const SocketAddr& o) const { return tag == o.tag && (is_ipv4() ? v4 == o.v4 : v6 == o.v6); }

    // 0.0.0.0:0 until assigned.
    SocketAddr() : tag(SocketAddrTag::V4), v4{} {}
};
static_assert(sizeof(SocketAddr) == 32 && __builtin_offsetof(SocketAddr, v6) == 4);

}  // namespace core::net::socket_addr

namespace core::str::traits {

template <>
struct FromStr<::core::net::socket_addr::SocketAddrV4> {
    static ::core::result::Result<::core::net::socket_addr::SocketAddrV4, ::core::net::parser::AddrParseError>
    from_str(Str s);
};
template <>
struct FromStr<::core::net::socket_addr::SocketAddrV6> {
    static ::core::result::Result<::core::net::socket_addr::SocketAddrV6, ::core::net::parser::AddrParseError>
    from_str(Str s);
};
template <>
struct FromStr<::core::net::socket_addr::SocketAddr> {
    static ::core::result::Result<::core::net::socket_addr::SocketAddr, ::core::net::parser::AddrParseError>
    from_str(Str s);
};

}  // namespace core::str::traits

// "1.2.3.4:80", "[::1]:80" and "[fe80::1%2]:80" (scope shown when not 0;
// the flow information never). A width or precision pads the whole text.
KELM_FMT_FORM(core::fmt::Display, ::core::net::socket_addr::SocketAddrV4);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::socket_addr::SocketAddrV4);
KELM_FMT_FORM(core::fmt::Display, ::core::net::socket_addr::SocketAddrV6);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::socket_addr::SocketAddrV6);
KELM_FMT_FORM(core::fmt::Display, ::core::net::socket_addr::SocketAddr);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::socket_addr::SocketAddr);
