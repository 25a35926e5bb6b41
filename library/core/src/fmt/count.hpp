// Character counting for padding: the number of bytes that are not UTF-8
// continuation bytes (0x80..0xBF). No validation is done. Texts of 32 bytes
// or more go to the word-parallel text counter; shorter ones are counted
// here, eight bytes at a time and then bytewise.
#pragma once

#include <core/primitive.hpp>
#include <core/str/count.hpp>

namespace core::fmt {

KELM_INLINE usize count_chars(Str s) {
    if (s.len >= 32) return ::core::str::count::do_count_chars(s);
    const u8* p = s.ptr;
    usize n = s.len;
    usize cont = 0;
    // A continuation byte has bit 7 set and bit 6 clear: x & ~(x << 1)
    // moves each byte's bit 6 under its bit 7 (cross-byte carries land in
    // bit 0 and are masked off).
    while (n >= 8) {
        u64 x;
        __builtin_memcpy(&x, p, 8);
        cont += static_cast<usize>(__builtin_popcountll(x & ~(x << 1) & 0x8080808080808080ull));
        p += 8;
        n -= 8;
    }
    for (usize i = 0; i < n; i++) cont += (p[i] & 0xC0) == 0x80;
    return s.len - cont;
}

}  // namespace core::fmt
