// `core::fmt::copy::copy_short`: the byte copy of text sinks for short
// pieces. Sinks mostly receive a literal run or the digits of one number,
// for which a call into the C library's memcpy costs more than the copy
// itself; up to 32 bytes (the 20 digits of a 64-bit value with room to
// spare) are copied inline with two overlapping loads and stores.
#pragma once

#include <core/primitive.hpp>

namespace core::fmt::copy {

inline constexpr usize SHORT_COPY_MAX = 32;

// Precondition: n <= SHORT_COPY_MAX, and [dst, dst + n) and [src, src + n)
// are valid; each pair's loads come before its stores.
KELM_INLINE void copy_short(u8* dst, const u8* src, usize n) {
    if (n >= 8) {
        if (n > 16) {
            struct Block {
                u64 w[2];
            } a, b;
            __builtin_memcpy(&a, src, 16);
            __builtin_memcpy(&b, src + n - 16, 16);
            __builtin_memcpy(dst, &a, 16);
            __builtin_memcpy(dst + n - 16, &b, 16);
            return;
        }
        u64 a, b;
        __builtin_memcpy(&a, src, 8);
        __builtin_memcpy(&b, src + n - 8, 8);
        __builtin_memcpy(dst, &a, 8);
        __builtin_memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        u32 a, b;
        __builtin_memcpy(&a, src, 4);
        __builtin_memcpy(&b, src + n - 4, 4);
        __builtin_memcpy(dst, &a, 4);
        __builtin_memcpy(dst + n - 4, &b, 4);
    } else if (n != 0) {
        // 1 to 3 bytes: first, middle and last (the same byte when n is 1).
        u8 a = src[0], m = src[n >> 1], z = src[n - 1];
        dst[0] = a;
        dst[n >> 1] = m;
        dst[n - 1] = z;
    }
}

}  // namespace core::fmt::copy
