// `core::net::ip_addr`: IPv4 and IPv6 addresses, and either of them.
//
// Octets are kept in network order: octet 0 is printed first, and IPv6
// group i is the big-endian value of octets 2i and 2i + 1.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/net/parser.hpp>
#include <core/ops/bit.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/traits.hpp>

namespace core::net::ip_addr {

// An IPv4 address as plain bytes, so its layout does not depend on the machine's byte order.
struct Ipv4Addr {
    u8 octets_[4];

    static constexpr Ipv4Addr new_(u8 a, u8 b, u8 c, u8 d) { return Ipv4Addr{{a, b, c, d}}; }
    constexpr u32 to_bits() const {
        return (u32{octets_[0]} << 24) | (u32{octets_[1]} << 16) | (u32{octets_[2]} << 8) | octets_[3];
    }
    // The inverse of to_bits(): each cast keeps the low eight bits, so 0xC0A80001 gives back 192,
    // 168, 0, 1.
    static constexpr Ipv4Addr from_bits(u32 v) {
        return new_(static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v));
    }

    // The IPv4 grammar over the whole input; more than 15 bytes fail at once.
    static ::core::result::Result<Ipv4Addr, ::core::net::parser::AddrParseError> parse_ascii(Slice<u8> b);

    Ipv4Addr& operator&=(const Ipv4Addr& o) {
        for (usize i = 0; i < 4; i++) octets_[i] &= o.octets_[i];
        return *this;
    }
    Ipv4Addr& operator|=(const Ipv4Addr& o) {
        for (usize i = 0; i < 4; i++) octets_[i] |= o.octets_[i];
        return *this;
    }
    bool operator==(const Ipv4Addr&) const = default;
};
// Alignment 1 is what lets the address sit directly behind the one-byte tag in IpAddr.
static_assert(sizeof(Ipv4Addr) == 4 && alignof(Ipv4Addr) == 1);

// An IPv6 address as 16 bytes; new_() and segment() convert between these and the eight 16-bit
// groups.
struct Ipv6Addr {
    u8 octets_[16];

    // Takes the groups in printed order and stores each high byte first: a = 0x2001 puts 0x20 in
    // octet 0 and 0x01 in octet 1.
    static constexpr Ipv6Addr new_(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h) {
        const u16 s[8] = {a, b, c, d, e, f, g, h};
        Ipv6Addr r{};
        for (usize i = 0; i < 8; i++) {
            r.octets_[2 * i] = static_cast<u8>(s[i] >> 8);
            r.octets_[2 * i + 1] = static_cast<u8>(s[i]);
        }
        return r;
    }
    // Reads group i back from its two octets. i must be 0 to 7: 7 reads octets 14 and 15, and a
    // larger index would run past the array, as nothing checks it.
    constexpr u16 segment(usize i) const {
        return static_cast<u16>((u16{octets_[2 * i]} << 8) | octets_[2 * i + 1]);
    }

    // The whole input must match the IPv6 grammar, so a trailing "%1" or a port fails. Unlike the
    // IPv4 form there is no length check up front.
    static ::core::result::Result<Ipv6Addr, ::core::net::parser::AddrParseError> parse_ascii(Slice<u8> b);

    Ipv6Addr& operator&=(const Ipv6Addr& o) {
        for (usize i = 0; i < 16; i++) octets_[i] &= o.octets_[i];
        return *this;
    }
    Ipv6Addr& operator|=(const Ipv6Addr& o) {
        for (usize i = 0; i < 16; i++) octets_[i] |= o.octets_[i];
        return *this;
    }
    bool operator==(const Ipv6Addr&) const = default;
};
static_assert(sizeof(Ipv6Addr) == 16 && alignof(Ipv6Addr) == 1);

// Stored as the first byte of every IpAddr, so the values are part of its layout.
enum class IpAddrTag : u8 { V4 = 0, V6 = 1 };

// A tagged union: the tag tells which member is live and must be checked before either is read.
// V4() and V6() set the tag and the member together; code that fills the fields by hand must keep
// them in step.
struct IpAddr {
    IpAddrTag tag;
    // For an IPv4 address only the first four of these sixteen bytes have a meaning, so two IpAddr
    // values must not be compared or hashed as raw memory.
    union {
        Ipv4Addr v4;
        Ipv6Addr v6;
    };

    static constexpr IpAddr V4(Ipv4Addr a) {
        IpAddr r{IpAddrTag::V4, {}};
        r.v4 = a;
        return r;
    }
    static constexpr IpAddr V6(Ipv6Addr a) {
        // The empty braces initialise v4, the first union member; the assignment below then makes
        // v6 the live one.
        IpAddr r{IpAddrTag::V6, {}};
        r.v6 = a;
        return r;
    }
    bool is_ipv4() const { return tag == IpAddrTag::V4; }

    // IPv4 first; IPv6 only when the IPv4 grammar does not match at all.
    static ::core::result::Result<IpAddr, ::core::net::parser::AddrParseError> parse_ascii(Slice<u8> b);

    bool operator==(const IpAddr& o) const { return tag == o.tag && (is_ipv4() ? v4 == o.v4 : v6 == o.v6); }
};
// One tag byte plus the 16 bytes of the larger member, with no padding between or after them.
static_assert(sizeof(IpAddr) == 17 && __builtin_offsetof(IpAddr, v4) == 1);

}  // namespace core::net::ip_addr

namespace core::ops::bit {

// These specialisations take the right operand by pointer and forward to the &= and |= operators
// above; neither pointer may be null.
template <>
struct BitAndAssign<::core::net::ip_addr::Ipv4Addr, const ::core::net::ip_addr::Ipv4Addr*> {
    static void bitand_assign(::core::net::ip_addr::Ipv4Addr* self, const ::core::net::ip_addr::Ipv4Addr* rhs);
};
template <>
struct BitOrAssign<::core::net::ip_addr::Ipv4Addr, const ::core::net::ip_addr::Ipv4Addr*> {
    static void bitor_assign(::core::net::ip_addr::Ipv4Addr* self, const ::core::net::ip_addr::Ipv4Addr* rhs);
};
template <>
struct BitAndAssign<::core::net::ip_addr::Ipv6Addr, const ::core::net::ip_addr::Ipv6Addr*> {
    static void bitand_assign(::core::net::ip_addr::Ipv6Addr* self, const ::core::net::ip_addr::Ipv6Addr* rhs);
};
template <>
struct BitOrAssign<::core::net::ip_addr::Ipv6Addr, const ::core::net::ip_addr::Ipv6Addr*> {
    static void bitor_assign(::core::net::ip_addr::Ipv6Addr* self, const ::core::net::ip_addr::Ipv6Addr* rhs);
};

}  // namespace core::ops::bit

namespace core::str::traits {

// The from_str forms hand the string's bytes to the type's parse_ascii, so both entry points
// accept the same inputs and report the same errors.
template <>
struct FromStr<::core::net::ip_addr::Ipv4Addr> {
    static ::core::result::Result<::core::net::ip_addr::Ipv4Addr, ::core::net::parser::AddrParseError> from_str(Str s);
};
template <>
struct FromStr<::core::net::ip_addr::Ipv6Addr> {
    static ::core::result::Result<::core::net::ip_addr::Ipv6Addr, ::core::net::parser::AddrParseError> from_str(Str s);
};
// A failure carries the IpAddr grammar, whichever of the two address forms the input resembled.
template <>
struct FromStr<::core::net::ip_addr::IpAddr> {
    static ::core::result::Result<::core::net::ip_addr::IpAddr, ::core::net::parser::AddrParseError> from_str(Str s);
};

}  // namespace core::str::traits

// Display and Debug are the same text; with a width or a precision the whole
// text is padded (left-aligned by default). The pointer forms are borrowed
// addresses and forward.
KELM_FMT_FORM(core::fmt::Display, ::core::net::ip_addr::Ipv4Addr);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::ip_addr::Ipv4Addr);
KELM_FMT_FORM(core::fmt::Display, const ::core::net::ip_addr::Ipv4Addr*);
KELM_FMT_FORM(core::fmt::Display, ::core::net::ip_addr::Ipv6Addr);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::ip_addr::Ipv6Addr);
KELM_FMT_FORM(core::fmt::Display, const ::core::net::ip_addr::Ipv6Addr*);
KELM_FMT_FORM(core::fmt::Display, ::core::net::ip_addr::IpAddr);
KELM_FMT_FORM(core::fmt::Debug, ::core::net::ip_addr::IpAddr);
