#include <alloc/str.hpp>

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

void push_mapped(String& out, ud::conversions::Mapped m) {
    out.push(m.chars[0]);
    if (m.chars[1]) {
        out.push(m.chars[1]);
        if (m.chars[2]) out.push(m.chars[2]);
    }
}

// The rest of the text from byte `from` through `map`, with the sigma rule
// when `sigma` is set.
template <ud::conversions::Mapped (*map)(u32)>
void map_rest(core::Str s, usize from, String& out, bool sigma) {
    core::str::iter::Chars it{s.ptr + from, s.ptr + s.len};
    for (;;) {
        usize at = static_cast<usize>(it.start - s.ptr);
        u32 c;
        if (!it.next(&c)) break;
        if (sigma && c == CAPITAL_SIGMA) out.push(map_uppercase_sigma(s, at));
        else push_mapped(out, map(c));
    }
}

template <u8 LO, ud::conversions::Mapped (*map)(u32)>
String convert(core::Str s, bool sigma) {
    String out = String::with_capacity(s.len);
    if (s.len == 0) return out;
    auto& v = out.as_mut_vec();
    usize i = ascii_prefix<LO>(s, v.as_mut_ptr());
    v.set_len(i);
    map_rest<map>(s, i, out, sigma);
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
            map_rest<ud::conversions::to_lower>(s, static_cast<usize>(it.start - s.ptr), out, true);
            return out;
        }
    }
}

}  // namespace alloc::str
