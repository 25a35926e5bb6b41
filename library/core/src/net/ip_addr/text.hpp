// The text writers shared by the address forms: each writes one address to
// any sink with `bool write_str(Str)` (a Formatter, straight to its sink, or
// a DisplayBuffer on the padded path). true = the sink failed.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/net/ip_addr.hpp>
#include <core/primitive.hpp>

namespace core::net::ip_addr::text {

// The decimal digits of v, ending at `end`; returns the first digit.
KELM_INLINE u8* decimal(u32 v, u8* end) {
    do {
        *--end = static_cast<u8>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// True when the formatter would pad or truncate: the text then goes
// through a buffer and Formatter::pad.
KELM_INLINE bool wants_padding(const ::core::fmt::Formatter& f) {
    return (f.options.option_bits & (::core::fmt::OPT_HAS_WIDTH | ::core::fmt::OPT_HAS_PRECISION)) != 0;
}

// "a.b.c.d" in one piece (at most 15 bytes).
template <class W>
bool write_v4(W& w, const Ipv4Addr& a) {
    u8 buf[15];
    u8* p = buf;
    for (usize i = 0; i < 4; i++) {
        if (i > 0) *p++ = '.';
        u32 o = a.octets_[i];
        if (o >= 100) {
            *p++ = static_cast<u8>('0' + o / 100);
            o %= 100;
            *p++ = static_cast<u8>('0' + o / 10);
            *p++ = static_cast<u8>('0' + o % 10);
        } else if (o >= 10) {
            *p++ = static_cast<u8>('0' + o / 10);
            *p++ = static_cast<u8>('0' + o % 10);
        } else {
            *p++ = static_cast<u8>('0' + o);
        }
    }
    return w.write_str(Str(buf, static_cast<usize>(p - buf)));
}

// The RFC 5952 form: lower-case groups without leading zeros, the longest
// run of two or more zero groups (the leftmost of equal runs) as "::", and
// the IPv4-mapped range with its dotted tail. Each group goes to the sink
// with the separator before it, so a failing sink keeps what was written.
template <class W>
bool write_v6(W& w, const Ipv6Addr& a) {
    static constexpr char HEX[] = "0123456789abcdef";
    u16 g[8];
    for (usize i = 0; i < 8; i++) g[i] = a.segment(i);
    if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF) {
        if (w.write_str("::ffff:")) return true;
        return write_v4(w, Ipv4Addr::new_(a.octets_[12], a.octets_[13], a.octets_[14], a.octets_[15]));
    }
    usize best_start = 0, best_len = 0;
    for (usize i = 0; i < 8;) {
        if (g[i] != 0) {
            i++;
            continue;
        }
        usize j = i;
        while (j < 8 && g[j] == 0) j++;
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    if (best_len < 2) best_start = 8;
    auto group = [&](usize i, bool colon) {
        u8 buf[5];
        u8* p = buf + 5;
        u32 v = g[i];
        do {
            *--p = static_cast<u8>(HEX[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        if (colon) *--p = ':';
        return w.write_str(Str(p, static_cast<usize>(buf + 5 - p)));
    };
    for (usize i = 0; i < best_start && i < 8; i++)
        if (group(i, i > 0)) return true;
    if (best_start < 8) {
        if (w.write_str("::")) return true;
        for (usize i = best_start + best_len; i < 8; i++)
            if (group(i, i > best_start + best_len)) return true;
    }
    return false;
}

}  // namespace core::net::ip_addr::text
