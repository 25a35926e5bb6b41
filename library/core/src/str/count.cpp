/*
 * Counts characters by counting the bytes that are not continuation bytes, eight at a time where
 * it can. The unaligned head and the tail go through the byte loop, while the aligned words
 * between them add one flag per byte into lanes that are summed once per chunk.
 */
#include <core/str/count.hpp>

#include <core/str/validations.hpp>

namespace core::str::count {

namespace {

constexpr u64 LSB = 0x0101010101010101ull;
// 192 words keep every byte lane of the accumulator below 256.
constexpr usize CHUNK_WORDS = 192;
constexpr usize UNROLL = 4;

// A one in the low bit of each lane whose byte starts a character.
inline u64 contains_non_continuation_byte(u64 w) { return ((~w >> 7) | (w >> 6)) & LSB; }

inline usize sum_bytes_in_u64(u64 acc) {
    constexpr u64 SKIP = 0x00FF00FF00FF00FFull;
    // Adjacent lanes are added into four 16-bit lanes, and the multiplication gathers their sum in
    // the top one. A full chunk gives at most 8 * 192 = 1536, which fits.
    u64 pair = (acc & SKIP) + ((acc >> 8) & SKIP);
    return static_cast<usize>((pair * 0x0001000100010001ull) >> 48);
}

inline u64 load64(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, 8);
    return w;
}

}  // namespace

usize char_count_general_case(core::Slice<u8> s) {
    usize n = 0;
    for (usize i = 0; i < s.len; i++) n += !validations::is_continuation(s.ptr[i]);
    return n;
}

usize do_count_chars(Str s) {
    // Bytes up to the next 8-aligned address: 5 for an address ending in 3, and 0 for an aligned
    // one thanks to the outer mask.
    usize head = (8 - (reinterpret_cast<usize>(s.ptr) & 7)) & 7;
    if (s.len < head || s.len - head < 8) return char_count_general_case({s.ptr, s.len});

    usize words = (s.len - head) / 8;
    usize tail = (s.len - head) % 8;
    const u8* body = s.ptr + head;
    usize total = char_count_general_case({s.ptr, head}) +
                  char_count_general_case({body + words * 8, tail});

    while (words != 0) {
        usize chunk = words < CHUNK_WORDS ? words : CHUNK_WORDS;
        usize groups = chunk / UNROLL;
        u64 acc = 0;
        for (usize g = 0; g < groups; g++) {
            const u8* p = body + g * UNROLL * 8;
            acc += contains_non_continuation_byte(load64(p));
            acc += contains_non_continuation_byte(load64(p + 8));
            acc += contains_non_continuation_byte(load64(p + 16));
            acc += contains_non_continuation_byte(load64(p + 24));
        }
        total += sum_bytes_in_u64(acc);
        // A final chunk of 11 words makes two groups and leaves 3 words for the loop below.
        usize rest = chunk % UNROLL;
        if (rest != 0) {
            // Only the last chunk can have leftover words.
            const u8* p = body + groups * UNROLL * 8;
            u64 acc2 = 0;
            for (usize k = 0; k < rest; k++) acc2 += contains_non_continuation_byte(load64(p + k * 8));
            total += sum_bytes_in_u64(acc2);
            break;
        }
        body += chunk * 8;
        words -= chunk;
    }
    return total;
}

}  // namespace core::str::count
