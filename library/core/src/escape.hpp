// `core::escape`: the inline buffers every escape is built in. An escape is
// at most 10 bytes (backslash, 'u', braces and six digits) and is produced
// from buf[start..end); nothing here allocates.
#pragma once

#include <core/primitive.hpp>

namespace core::escape {

// Hex digits of every escape.
inline constexpr char HEX_DIGITS[17] = "0123456789abcdef";

template <usize N>
struct EscapeIterInner {
    u8 data[N];
    u8 start;
    u8 end;

    usize len() const { return static_cast<usize>(end - start); }
    Str as_str() const { return Str(data + start, len()); }
    bool next(u8* out) {
        if (start == end) return false;
        *out = data[start++];
        return true;
    }
    bool next_back(u8* out) {
        if (start == end) return false;
        *out = data[--end];
        return true;
    }
};
static_assert(sizeof(EscapeIterInner<10>) == 12 && sizeof(EscapeIterInner<4>) == 6);

// The 10-byte buffer that may hold one unescaped character (its code point
// in the first four bytes) instead of escape bytes: marked by start 128, end
// 129. Any end above 128 means a character.
struct MaybeEscaped {
    EscapeIterInner<10> inner;

    static MaybeEscaped printable(u32 c) {
        MaybeEscaped m{};
        __builtin_memcpy(m.inner.data, &c, 4);
        m.inner.start = 128;
        m.inner.end = 129;
        return m;
    }
    bool is_char() const { return inner.end > 128; }
    u32 ch() const {
        u32 c;
        __builtin_memcpy(&c, inner.data, 4);
        return c;
    }
    usize len() const { return inner.len(); }
    // The next character of the escape (a byte of the escape text, or the
    // stored character), or false when used up.
    bool next(u32* out) {
        if (inner.start >= inner.end) return false;
        *out = is_char() ? ch() : inner.data[inner.start];
        inner.start++;
        return true;
    }
    bool next_back(u32* out) {
        if (inner.start >= inner.end) return false;
        *out = is_char() ? ch() : inner.data[inner.end - 1];
        inner.end--;
        return true;
    }
};

// Backslash and one byte, in positions 0 and 1.
EscapeIterInner<10> backslash(u8 c);
// "\u{...}": lower-case digits without leading zeros, live range k-2..10.
EscapeIterInner<10> escape_unicode(u32 c);
// The escape of one byte through the ASCII table (1, 2 or 4 bytes).
EscapeIterInner<4> escape_ascii(u8 b);

}  // namespace core::escape
