// `core::unicode::unicode_data`: the two lookup schemes behind the generated
// property tables (the tables themselves live in unicode_data/*.cpp).
#pragma once

#include <core/primitive.hpp>

namespace core::unicode::unicode_data {

// Skip search. Each record holds in its low 21 bits the first code point
// after its stretch and in its high 11 bits the index of the stretch's first
// run; runs alternate without/with the property by the parity of their
// index, and the last run of a stretch is implicit. The last record lies
// above U+10FFFF, so the search needs no bounds check.
template <usize R, usize L>
KELM_INLINE bool skip_search(const u32 (&records)[R], const u8 (&runs)[L], u32 c) {
    // Number of records whose code point is <= c: a binary search over the
    // fixed length, comparing the code points shifted to the top bits.
    // Unrolled over the known length; each step is a load at a constant
    // offset from `at`, a compare and a conditional move.
    u32 key = c << 11;
    const u32* at = records;
    usize size = R;
#pragma GCC unroll 16
    while (size > 1) {
        usize half = size / 2;
        if ((at[half] << 11) <= key) at += half;
        size -= half;
    }
    usize i = static_cast<usize>(at - records) + ((*at << 11) <= key ? 1 : 0);
    u32 base = i == 0 ? 0 : (records[i - 1] & 0x1FFFFF);
    usize k = records[i] >> 21;
    usize end = i + 1 < R ? (records[i + 1] >> 21) : L;
    u32 total = c - base;
    u32 sum = 0;
    for (usize n = end - k; n > 1; n--) {
        sum += runs[k];
        if (sum > total) break;
        k++;
    }
    return (k & 1) != 0;
}

// Bitset over blocks of 64 code points: chunk of 1024 -> 16 word indices ->
// a canonical word, or a mapping pair (canonical index, operation): bit 6
// inverts, then bit 7 shifts right by the low 6 bits, else rotates left.
template <usize C, usize I, usize W, usize M>
KELM_INLINE bool bitset_search(const u8 (&chunks_map)[C], const u8 (&index_chunks)[I][16], const u64 (&canonical)[W],
                               const u8 (&mapping)[M][2], u32 c) {
    usize chunk = chunks_map[c >> 10];
    usize w = index_chunks[chunk][(c >> 6) & 15];
    u64 word;
    if (w < W) {
        word = canonical[w];
    } else {
        const u8* pair = mapping[w - W];
        word = canonical[pair[0]];
        u8 op = pair[1];
        if (op & 0x40) word = ~word;
        unsigned r = op & 0x3F;
        word = (op & 0x80) ? word >> r : ((word << r) | (word >> ((64 - r) & 63)));
    }
    return ((word >> (c & 63)) & 1) != 0;
}

}  // namespace core::unicode::unicode_data
