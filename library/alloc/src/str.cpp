#include <alloc/str.hpp>

#include <core/fmt.hpp>
#include <core/str.hpp>
#include <core/str/iter.hpp>
#include <core/unicode/unicode_data/case_ignorable.hpp>
#include <core/unicode/unicode_data/conversions.hpp>
#include <core/unicode/unicode_data/lowercase.hpp>
#include <core/unicode/unicode_data/lt.hpp>
#include <core/unicode/unicode_data/uppercase.hpp>

namespace alloc::str {

namespace {

namespace ud = core::unicode::unicode_data;
using ::alloc::string::String;

constexpr u32 CAPITAL_SIGMA = 0x3A3;

bool is_case_ignorable(u32 c) {
    if (c < 0x80) return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
    return c >= 0xA8 && ud::case_ignorable::lookup_slow(c);
}

bool is_cased(u32 c) {
    if (c < 0x80) return (c | 0x20) - 'a' < 26;
    return (c >= 0xAA && (ud::lowercase::lookup(c) || ud::uppercase::lookup(c))) ||
           (c >= 0x1C5 && ud::lt::lookup_slow(c));
}

// The character that ends at byte `end` of valid text; moves `end` to its start.
u32 prev_char(core::Str s, usize& end) {
    usize i = end - 1;
    while (i > 0 && (s.ptr[i] & 0xC0) == 0x80) i--;
    end = i;
    core::str::iter::Chars it{s.ptr + i, s.ptr + s.len};
    u32 c = 0;
    it.next(&c);
    return c;
}

// The ASCII fast path: 16-byte blocks while all bytes are below 0x80, then
// single ASCII bytes; returns the index of the first byte at or above 0x80.
// Letters in lo..lo+25 flip bit 5.
template <u8 LO>
usize ascii_prefix(core::Str s, u8* out) {
    constexpr u64 ONES = 0x0101010101010101ull;
    constexpr u64 HIGH = 0x8080808080808080ull;
    usize i = 0;
    while (s.len - i >= 16) {
        u64 w[2];
        __builtin_memcpy(w, s.ptr + i, 16);
        if ((w[0] | w[1]) & HIGH) break;
        for (u64& x : w) {
            // Bytes below 0x80: x + (0x80 - LO) sets bit 7 from LO up, x + (0x80 - LO - 26)
            // from LO + 26 up; no carry crosses a byte.
            u64 ge_lo = x + ONES * (0x80 - LO);
            u64 ge_hi = x + ONES * (0x80 - LO - 26);
            x ^= ((ge_lo & ~ge_hi) & HIGH) >> 2;
        }
        __builtin_memcpy(out + i, w, 16);
        i += 16;
    }
    for (; i < s.len && s.ptr[i] < 0x80; i++) {
        u8 b = s.ptr[i];
        out[i] = static_cast<u8>(static_cast<u8>(b - LO) < 26 ? b ^ 0x20 : b);
    }
    return i;
}

// Appends up to three characters; grows only when they do not fit the
// spare capacity.
void push_mapped(String& out, ud::conversions::Mapped m) {
    u8 buf[12];
    usize k = core::fmt::encode_utf8_raw(m.chars[0], buf);
    if (m.chars[1]) {
        k += core::fmt::encode_utf8_raw(m.chars[1], buf + k);
        if (m.chars[2]) k += core::fmt::encode_utf8_raw(m.chars[2], buf + k);
    }
    auto& v = out.as_mut_vec();
    if (v.capacity() - v.len() < k) v.reserve(k);
    __builtin_memcpy(v.as_mut_ptr() + v.len(), buf, k);
    v.set_len(v.len() + k);
}

// The text from byte `from` through `map`, with the sigma rule when `sigma`
// is set. ASCII runs go through the block path (letters from LO flip bit 5);
// the capacity reserved at the input's length grows only once a mapping has
// been longer than its source.
template <u8 LO, ud::conversions::Mapped (*map)(u32)>
void map_from(core::Str s, usize from, String& out, bool sigma) {
    auto& v = out.as_mut_vec();
    usize i = from;
    while (i < s.len) {
        if (s.ptr[i] < 0x80) {
            usize rest = s.len - i;
            if (v.capacity() - v.len() < rest) v.reserve(rest);
            usize k = ascii_prefix<LO>(core::Str(s.ptr + i, rest), v.as_mut_ptr() + v.len());
            v.set_len(v.len() + k);
            i += k;
            continue;
        }
        core::str::iter::Chars it{s.ptr + i, s.ptr + s.len};
        u32 c = 0;
        it.next(&c);
        if (sigma && c == CAPITAL_SIGMA) {
            push_mapped(out, {{map_uppercase_sigma(s, i), 0, 0}});
        } else {
            // Only Uppercase or Lt characters change in lower case, only
            // Lowercase or Lt ones in upper case (the table generator checks
            // this): the others skip the table searches.
            bool may_change = (LO == 'A' ? ud::uppercase::lookup(c) : ud::lowercase::lookup(c)) ||
                              (c >= 0x1C5 && ud::lt::lookup_slow(c));
            push_mapped(out, may_change ? map(c) : ud::conversions::Mapped{{c, 0, 0}});
        }
        i = static_cast<usize>(it.start - s.ptr);
    }
}

template <u8 LO, ud::conversions::Mapped (*map)(u32)>
String convert(core::Str s, bool sigma) {
    String out = String::with_capacity(s.len);
    if (s.len != 0) map_from<LO, map>(s, 0, out, sigma);
    return out;
}

}  // namespace

u32 map_uppercase_sigma(core::Str s, usize i) {
    usize at = i;
    u32 c = 0;
    do {
        if (at == 0) return 0x3C3;
        c = prev_char(s, at);
    } while (is_case_ignorable(c));
    if (!is_cased(c)) return 0x3C3;
    core::str::iter::Chars it{s.ptr + i + 2, s.ptr + s.len};
    do {
        if (!it.next(&c)) return 0x3C2;
    } while (is_case_ignorable(c));
    return is_cased(c) ? 0x3C3 : 0x3C2;
}

String to_lowercase(core::Str s) { return convert<'A', ud::conversions::to_lower>(s, true); }
String to_uppercase(core::Str s) { return convert<'a', ud::conversions::to_upper>(s, false); }

String word_to_titlecase(core::Str s) {
    String out = String::with_capacity(s.len);
    core::str::iter::Chars it = core::str::iter::Chars::of(s);
    for (;;) {
        const u8* at = it.start;
        u32 c;
        if (!it.next(&c)) {
            out.push_str(s);  // nothing cased: unchanged
            return out;
        }
        if (is_cased(c)) {
            out.push_str(core::Str(s.ptr, static_cast<usize>(at - s.ptr)));
            push_mapped(out, ud::conversions::to_title(c));
            map_from<'A', ud::conversions::to_lower>(s, static_cast<usize>(it.start - s.ptr), out, true);
            return out;
        }
    }
}

}  // namespace alloc::str
