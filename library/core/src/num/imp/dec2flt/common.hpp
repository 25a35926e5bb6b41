// Eight-digits-at-a-time helpers of the decimal scanners. Words are read
// little-endian whatever the target, so the first byte is the lowest.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::common {

KELM_INLINE u64 read_u64(const u8* p) {
    u64 v;
    __builtin_memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

KELM_INLINE void write_u64(u8* p, u64 v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    __builtin_memcpy(p, &v, 8);
}

// Every byte of v is an ASCII digit: adding 0x46 carries a byte above '9'
// into its top bit, subtracting 0x30 borrows one below '0'.
KELM_INLINE bool is_8digits(u64 v) {
    u64 a = v + 0x4646464646464646;
    u64 b = v - 0x3030303030303030;
    return ((a | b) & 0x8080808080808080) == 0;
}

// The 8-digit number of eight ASCII digits (first byte most significant):
// pairs, then quads, then the two halves, each a multiply and a shift.
KELM_INLINE u32 parse_8digits(u64 v) {
    constexpr u64 MASK = 0x000000ff000000ff;
    constexpr u64 MUL1 = 0x000f424000000064;  // 100 + (1000000 << 32)
    constexpr u64 MUL2 = 0x0000271000000001;  // 1 + (10000 << 32)
    v -= 0x3030303030303030;
    v = (v * 10) + (v >> 8);  // each even byte: two digits
    v = (((v & MASK) * MUL1) + (((v >> 16) & MASK) * MUL2)) >> 32;
    return static_cast<u32>(v);
}

}  // namespace core::num::imp::dec2flt::common
