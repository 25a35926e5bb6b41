#include <alloc/str.hpp>

#include <core/fmt.hpp>
#include <core/str.hpp>
#include <core/str/iter.hpp>
#include <core/unicode/unicode_data.hpp>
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
    return c >= ud::case_ignorable::FIRST && c < ud::case_ignorable::END && ud::case_ignorable::lookup_slow(c);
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

KELM_INLINE usize utf8_len(u32 c) { return 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000); }

// The Lowercase (UPPER false) or Uppercase property, inline over the
// exported bitsets.
template <bool UPPER>
KELM_INLINE bool has_case(u32 c) {
    if constexpr (UPPER)
        return c >= ud::uppercase::FIRST && c < ud::uppercase::END &&
               ud::bitset_search(ud::uppercase::BITSET_CHUNKS_MAP, ud::uppercase::BITSET_INDEX_CHUNKS,
                                 ud::uppercase::BITSET_CANONICAL, ud::uppercase::BITSET_MAPPING, c);
    else
        return c >= ud::lowercase::FIRST && c < ud::lowercase::END &&
               ud::bitset_search(ud::lowercase::BITSET_CHUNKS_MAP, ud::lowercase::BITSET_INDEX_CHUNKS,
                                 ud::lowercase::BITSET_CANONICAL, ud::lowercase::BITSET_MAPPING, c);
}

KELM_INLINE bool is_lt(u32 c) { return c >= ud::lt::FIRST && c < ud::lt::END && ud::lt::lookup_slow(c); }

bool is_cased(u32 c) {
    if (c < 0x80) return (c | 0x20) - 'a' < 26;
    return has_case<false>(c) || has_case<true>(c) || is_lt(c);
}

// Only Uppercase or Lt characters change in lower case, only Lowercase or Lt
// ones in upper case, and no Lt character is Lowercase or Uppercase (the
// table generator checks both): the others skip the table searches, and a
// character already in the target case skips the Lt test.
template <bool LOWER>
KELM_INLINE bool may_change(u32 c) {
    if (has_case<LOWER>(c)) return true;
    return c >= ud::lt::FIRST && !has_case<!LOWER>(c) && is_lt(c);
}

// The text from byte `from` on in lower case (with the sigma rule) or upper
// case, written straight into the spare capacity. The loop keeps the spare
// capacity at least the input left, so a character needs a capacity check
// only when its mapping is longer than its source; ASCII runs go through the
// block path.
template <bool LOWER>
void map_from(core::Str s, usize from, String& out) {
    auto& v = out.as_mut_vec();
    const u8* p = s.ptr + from;
    const u8* const end = s.ptr + s.len;
    if (v.capacity() - v.len() < static_cast<usize>(end - p)) v.reserve(static_cast<usize>(end - p));
    u8* dst = v.as_mut_ptr();
    usize len = v.len(), cap = v.capacity();
    while (p != end) {
        u8 b = *p;
        if (b < 0x80) {
            usize k = ascii_prefix<LOWER ? 'A' : 'a'>(core::Str(p, static_cast<usize>(end - p)), dst + len);
            len += k;
            p += k;
            continue;
        }
        // Valid text: the lead byte gives the length.
        u32 c;
        usize n;
        if (b < 0xE0) {
            c = (static_cast<u32>(b & 0x1F) << 6) | (p[1] & 0x3F);
            n = 2;
        } else if (b < 0xF0) {
            c = (static_cast<u32>(b & 0x0F) << 12) | (static_cast<u32>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            n = 3;
        } else {
            c = (static_cast<u32>(b & 0x07) << 18) | (static_cast<u32>(p[1] & 0x3F) << 12) |
                (static_cast<u32>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            n = 4;
        }
        if (!may_change<LOWER>(c)) {
            __builtin_memcpy(dst + len, p, n);  // n <= 4 bytes of spare capacity
            len += n;
            p += n;
            continue;
        }
        ud::conversions::Mapped m;
        if (LOWER && c == CAPITAL_SIGMA) m = {{map_uppercase_sigma(s, static_cast<usize>(p - s.ptr)), 0, 0}};
        else m = LOWER ? ud::conversions::to_lower(c) : ud::conversions::to_upper(c);
        p += n;
        usize k = utf8_len(m.chars[0]);
        if (m.chars[1]) k += utf8_len(m.chars[1]) + (m.chars[2] ? utf8_len(m.chars[2]) : 0);
        usize rest = static_cast<usize>(end - p);
        if (k > n && cap - len < k + rest) {
            v.set_len(len);
            v.reserve(k + rest);
            dst = v.as_mut_ptr();
            cap = v.capacity();
        }
        u8* o = dst + len;
        o += core::fmt::encode_utf8_raw(m.chars[0], o);
        if (m.chars[1]) {
            o += core::fmt::encode_utf8_raw(m.chars[1], o);
            if (m.chars[2]) core::fmt::encode_utf8_raw(m.chars[2], o);
        }
        len += k;
    }
    v.set_len(len);
}

template <bool LOWER>
String convert(core::Str s) {
    String out = String::with_capacity(s.len);
    if (s.len != 0) map_from<LOWER>(s, 0, out);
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

String to_lowercase(core::Str s) { return convert<true>(s); }
String to_uppercase(core::Str s) { return convert<false>(s); }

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
            map_from<true>(s, static_cast<usize>(it.start - s.ptr), out);
            return out;
        }
    }
}

}  // namespace alloc::str
