// `core::str::iter::Chars`: the characters of a text, as the remaining byte
// range [start, end).
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::str::iter {

struct Chars {
    const u8* start;
    const u8* end;

    static Chars of(Str s) { return {s.ptr, s.ptr + s.len}; }
    Str as_str() const { return Str(start, static_cast<usize>(end - start)); }
    // Number of characters left (the iterator is consumed).
    usize count();
    // The next character of the (valid) text, or false at the end.
    bool next(u32* out) {
        if (start == end) return false;
        u8 b = *start++;
        if (b < 0x80) {
            *out = b;
            return true;
        }
        u32 c = b < 0xE0 ? (b & 0x1F) : b < 0xF0 ? (b & 0x0F) : (b & 0x07);
        while (start != end && static_cast<i8>(*start) < -64) c = (c << 6) | (*start++ & 0x3F);
        *out = c;
        return true;
    }
};
static_assert(sizeof(Chars) == 16);

}  // namespace core::str::iter

// "Chars(" then the remaining characters as a Debug list, then ")".
template <>
struct core::fmt::Debug<::core::str::iter::Chars> {
    static bool fmt(const void* value, Formatter& f);
};
