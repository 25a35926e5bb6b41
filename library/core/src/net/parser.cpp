#include <core/net/parser.hpp>

#include <core/fmt.hpp>
#include <core/net/ip_addr.hpp>
#include <core/net/socket_addr.hpp>

namespace core::net::parser {

namespace {

using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::net::socket_addr::SocketAddrV4;
using ::core::net::socket_addr::SocketAddrV6;
using ::core::result::Err;
using ::core::result::Result;

// The value of each byte as a hexadecimal digit; 16 for any other byte.
constexpr struct HexTable {
    u8 v[256];
    constexpr HexTable() : v() {
        for (u32 c = 0; c < 256; c++)
            v[c] = c >= '0' && c <= '9' ? static_cast<u8>(c - '0')
                   : c >= 'a' && c <= 'f' ? static_cast<u8>(c - 'a' + 10)
                   : c >= 'A' && c <= 'F' ? static_cast<u8>(c - 'A' + 10)
                                          : 16;
    }
    constexpr u8 operator[](u8 c) const { return v[c]; }
} HEX_VALUE;

// A cursor over the input. Every read_* either succeeds and moves past what
// it read, or fails and leaves the cursor where it was, so the caller can
// try an alternative at the same place.
struct Parser {
    const u8* pos;
    const u8* end;

    bool at_end() const { return pos == end; }

    bool read_given_char(u8 c) {
        if (pos != end && *pos == c) {
            pos++;
            return true;
        }
        return false;
    }

    // Digits of RADIX (10 or 16) into `out`, at most `max` as value. With a
    // digit limit, more digits than the limit fail; without one (LIMIT 0)
    // the value is checked after every digit. A leading zero of a longer
    // number fails unless allowed.
    template <u32 RADIX, u32 LIMIT, bool ALLOW_ZERO_LEADING>
    KELM_INLINE bool read_number(u32 max, u32& out) {
        const u8* start = pos;
        u64 v = 0;
        u32 digits = 0;
        while (pos != end) {
            u32 c = *pos;
            u32 d = c - '0';
            if (d >= 10) {
                if (RADIX != 16) break;
                d = (c | 0x20) - 'a';
                if (d >= 6) break;
                d += 10;
            }
            if (LIMIT != 0 && digits == LIMIT) {
                pos = start;
                return false;
            }
            v = v * RADIX + d;
            digits++;
            pos++;
            if (v > max) {
                pos = start;
                return false;
            }
        }
        if (digits == 0 || (!ALLOW_ZERO_LEADING && digits > 1 && *start == '0')) {
            pos = start;
            return false;
        }
        out = static_cast<u32>(v);
        return true;
    }

    bool read_ipv4_addr(Ipv4Addr& out) {
        const u8* start = pos;
        for (usize i = 0; i < 4; i++) {
            u32 octet;
            if ((i > 0 && !read_given_char('.')) || !read_number<10, 3, false>(255, octet)) {
                pos = start;
                return false;
            }
            out.octets_[i] = static_cast<u8>(octet);
        }
        return true;
    }

    // One group: 1 to 4 hexadecimal digits.
    KELM_INLINE bool read_group(u32& out) {
        const u8* p = pos;
        u32 v = 0;
        usize n = 0;
        for (; p != end; p++, n++) {
            u32 d = HEX_VALUE[*p];
            if (d >= 16) break;
            if (n == 4) return false;
            v = (v << 4) | d;
        }
        if (n == 0) return false;
        pos = p;
        out = v;
        return true;
    }

    // Up to `limit` groups separated by ':'; where two slots remain an IPv4
    // address may take them and end the run. Stops before a ':' that is not
    // followed by a group. Returns the count; `ipv4_tail` says how it ended.
    //
    // An IPv4 address can only start with 1 to 3 decimal digits and a '.',
    // which a group read stops at too; so the IPv4 grammar is tried exactly
    // where a group read ends at a '.', and where it matches it takes the
    // place of the group.
    usize read_groups(u16* groups, usize limit, bool& ipv4_tail) {
        ipv4_tail = false;
        for (usize i = 0; i < limit; i++) {
            const u8* before = pos;
            if (i > 0 && !read_given_char(':')) return i;
            const u8* group_start = pos;
            u32 g;
            bool have_group = read_group(g);
            if (have_group && i + 1 < limit && pos != end && *pos == '.') {
                pos = group_start;
                Ipv4Addr v4;
                if (read_ipv4_addr(v4)) {
                    groups[i] = static_cast<u16>((v4.octets_[0] << 8) | v4.octets_[1]);
                    groups[i + 1] = static_cast<u16>((v4.octets_[2] << 8) | v4.octets_[3]);
                    ipv4_tail = true;
                    return i + 2;
                }
                have_group = read_group(g);
            }
            if (!have_group) {
                pos = before;
                return i;
            }
            groups[i] = static_cast<u16>(g);
        }
        return limit;
    }

    bool read_ipv6_addr(Ipv6Addr& out) {
        const u8* start = pos;
        u16 head[8];
        bool ipv4;
        usize head_size = read_groups(head, 8, ipv4);
        if (head_size < 8) {
            // An IPv4 part may only end the address; "::" stands for at
            // least one zero group.
            u16 tail[7];
            usize tail_size;
            if (ipv4 || !read_given_char(':') || !read_given_char(':')) {
                pos = start;
                return false;
            }
            tail_size = read_groups(tail, 7 - head_size, ipv4);
            for (usize i = head_size; i < 8 - tail_size; i++) head[i] = 0;
            for (usize i = 0; i < tail_size; i++) head[8 - tail_size + i] = tail[i];
        }
        for (usize i = 0; i < 8; i++) {
            out.octets_[2 * i] = static_cast<u8>(head[i] >> 8);
            out.octets_[2 * i + 1] = static_cast<u8>(head[i]);
        }
        return true;
    }

    bool read_port(u16& out) {
        const u8* start = pos;
        u32 v;
        if (!read_given_char(':') || !read_number<10, 0, true>(0xFFFF, v)) {
            pos = start;
            return false;
        }
        out = static_cast<u16>(v);
        return true;
    }

    bool read_socket_addr_v4(SocketAddrV4& out) {
        const u8* start = pos;
        if (!read_ipv4_addr(out.ip) || !read_port(out.port)) {
            pos = start;
            return false;
        }
        return true;
    }

    bool read_socket_addr_v6(SocketAddrV6& out) {
        const u8* start = pos;
        out.flowinfo = 0;
        out.scope_id = 0;
        if (!read_given_char('[') || !read_ipv6_addr(out.ip)) {
            pos = start;
            return false;
        }
        const u8* before_scope = pos;
        if (read_given_char('%') && !read_number<10, 0, true>(0xFFFFFFFF, out.scope_id)) pos = before_scope;
        if (!read_given_char(']') || !read_port(out.port)) {
            pos = start;
            return false;
        }
        return true;
    }
};

template <class T, class Read>
KELM_INLINE Result<T, AddrParseError> parse_with(Slice<u8> b, AddrGrammar g, Read read) {
    Parser p{b.ptr, b.ptr + b.len};
    T out;
    if (read(p, out) && p.at_end()) return out;
    return Err(AddrParseError{g});
}

}  // namespace

Str description(AddrParseError e) {
    switch (e.grammar) {
        case AddrGrammar::IpAddr: return "invalid IP address syntax";
        case AddrGrammar::Ipv4Addr: return "invalid IPv4 address syntax";
        case AddrGrammar::Ipv6Addr: return "invalid IPv6 address syntax";
        case AddrGrammar::SocketAddr: return "invalid socket address syntax";
        case AddrGrammar::SocketAddrV4: return "invalid IPv4 socket address syntax";
        case AddrGrammar::SocketAddrV6: break;
    }
    return "invalid IPv6 socket address syntax";
}

}  // namespace core::net::parser

namespace core::net::ip_addr {

using ::core::net::parser::AddrGrammar;
using ::core::net::parser::AddrParseError;
using ::core::net::parser::Parser;
using ::core::net::parser::parse_with;
using ::core::result::Err;
using ::core::result::Result;

Result<Ipv4Addr, AddrParseError> Ipv4Addr::parse_ascii(Slice<u8> b) {
    if (b.len > 15) return Err(AddrParseError{AddrGrammar::Ipv4Addr});
    return parse_with<Ipv4Addr>(b, AddrGrammar::Ipv4Addr, [](Parser& p, Ipv4Addr& o) { return p.read_ipv4_addr(o); });
}

Result<Ipv6Addr, AddrParseError> Ipv6Addr::parse_ascii(Slice<u8> b) {
    return parse_with<Ipv6Addr>(b, AddrGrammar::Ipv6Addr, [](Parser& p, Ipv6Addr& o) { return p.read_ipv6_addr(o); });
}

Result<IpAddr, AddrParseError> IpAddr::parse_ascii(Slice<u8> b) {
    return parse_with<IpAddr>(b, AddrGrammar::IpAddr, [](Parser& p, IpAddr& o) {
        Ipv4Addr v4;
        if (p.read_ipv4_addr(v4)) {
            o = IpAddr::V4(v4);
            return true;
        }
        Ipv6Addr v6;
        if (p.read_ipv6_addr(v6)) {
            o = IpAddr::V6(v6);
            return true;
        }
        return false;
    });
}

}  // namespace core::net::ip_addr

namespace core::net::socket_addr {

using ::core::net::parser::AddrGrammar;
using ::core::net::parser::Parser;
using ::core::net::parser::parse_with;
using ::core::result::Result;

Result<SocketAddrV4, AddrParseError> SocketAddrV4::parse_ascii(Slice<u8> b) {
    return parse_with<SocketAddrV4>(b, AddrGrammar::SocketAddrV4,
                                    [](Parser& p, SocketAddrV4& o) { return p.read_socket_addr_v4(o); });
}

Result<SocketAddrV6, AddrParseError> SocketAddrV6::parse_ascii(Slice<u8> b) {
    return parse_with<SocketAddrV6>(b, AddrGrammar::SocketAddrV6,
                                    [](Parser& p, SocketAddrV6& o) { return p.read_socket_addr_v6(o); });
}

Result<SocketAddr, AddrParseError> SocketAddr::parse_ascii(Slice<u8> b) {
    return parse_with<SocketAddr>(b, AddrGrammar::SocketAddr, [](Parser& p, SocketAddr& o) {
        SocketAddrV4 v4;
        if (p.read_socket_addr_v4(v4)) {
            o = SocketAddr::V4(v4);
            return true;
        }
        SocketAddrV6 v6;
        if (p.read_socket_addr_v6(v6)) {
            o = SocketAddr::V6(v6);
            return true;
        }
        return false;
    });
}

}  // namespace core::net::socket_addr

namespace core::str::traits {

using ::core::net::parser::AddrParseError;
using ::core::result::Result;

#define KELM_NET_FROM_STR(T)                                                     \
    Result<T, AddrParseError> FromStr<T>::from_str(Str s) {                      \
        return T::parse_ascii(Slice<u8>{s.ptr, s.len});                          \
    }
KELM_NET_FROM_STR(::core::net::ip_addr::Ipv4Addr)
KELM_NET_FROM_STR(::core::net::ip_addr::Ipv6Addr)
KELM_NET_FROM_STR(::core::net::ip_addr::IpAddr)
KELM_NET_FROM_STR(::core::net::socket_addr::SocketAddrV4)
KELM_NET_FROM_STR(::core::net::socket_addr::SocketAddrV6)
KELM_NET_FROM_STR(::core::net::socket_addr::SocketAddr)
#undef KELM_NET_FROM_STR

}  // namespace core::str::traits

bool core::fmt::Display<::core::net::parser::AddrParseError>::fmt(const void* value, Formatter& f) {
    return f.pad(::core::net::parser::description(*static_cast<const ::core::net::parser::AddrParseError*>(value)));
}
