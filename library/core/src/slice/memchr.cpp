#include <core/slice/memchr.hpp>

namespace core::slice::memchr {

namespace {

constexpr u64 LO = 0x0101010101010101ull;
constexpr u64 HI = 0x8080808080808080ull;

// True exactly when some byte of x is zero. Bytes above the lowest zero one
// may be flagged falsely; a yes/no answer does not care.
KELM_INLINE bool contains_zero_byte(u64 x) { return ((x - LO) & ~x & HI) != 0; }

// Callers only pass 8-aligned addresses.
KELM_INLINE u64 load_word(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, __builtin_assume_aligned(p, 8), 8);
    return w;
}

// Bytes until the next multiple of 8 (0 when already aligned).
KELM_INLINE usize to_next_word(const u8* p) {
    return static_cast<usize>(-reinterpret_cast<usize>(p)) & 7;
}

}  // namespace

core::option::Option<usize> memchr_aligned(u8 c, core::Slice<u8> haystack) {
    const u8* p = haystack.ptr;
    const usize n = haystack.len;
    usize head = to_next_word(p);
    if (head > n) head = n;
    for (usize i = 0; i < head; i++)
        if (p[i] == c) return i;

    const u64 repeated = c * LO;
    usize offset = head;
    // `n - offset >= 16` rather than `offset <= n - 16`: the same for the
    // lengths this is meant for, and no wrap-around for shorter ones.
    while (n - offset >= 16) {
        u64 a = load_word(p + offset) ^ repeated;
        u64 b = load_word(p + offset + 8) ^ repeated;
        if (contains_zero_byte(a) || contains_zero_byte(b)) break;
        offset += 16;
    }
    for (; offset < n; offset++)
        if (p[offset] == c) return offset;
    return core::option::None;
}

core::option::Option<usize> memrchr(u8 c, core::Slice<u8> haystack) {
    const u8* p = haystack.ptr;
    const usize n = haystack.len;
    usize head = to_next_word(p);
    usize offset = n;
    if (n >= head) {
        // [head, n - tail) is a whole number of aligned word pairs.
        usize tail = (n - head) % 16;
        for (usize i = n; i > n - tail; i--)
            if (p[i - 1] == c) return i - 1;
        offset = n - tail;
        const u64 repeated = c * LO;
        while (offset > head) {
            u64 a = load_word(p + offset - 16) ^ repeated;
            u64 b = load_word(p + offset - 8) ^ repeated;
            if (contains_zero_byte(a) || contains_zero_byte(b)) break;
            offset -= 16;
        }
    }
    for (usize i = offset; i > 0; i--)
        if (p[i - 1] == c) return i - 1;
    return core::option::None;
}

}  // namespace core::slice::memchr
