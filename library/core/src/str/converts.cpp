#include <core/str/converts.hpp>

#include <core/str/validations.hpp>

namespace core::str::converts {

using core::result::Err;
using core::result::Result;
using error::Utf8Error;
using validations::is_continuation;
using validations::second_byte_ok;
using validations::UTF8_SEQUENCE_WIDTH;

namespace {

constexpr u64 HIGH_BITS = 0x8080808080808080ull;

inline u64 load64(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, 8);
    return w;
}

// Index of the first byte (in memory order) whose top bit is set in a
// word of HIGH_BITS lanes; the word is non-zero.
inline usize first_high_byte(u64 w) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) return static_cast<usize>(__builtin_ctzll(w)) / 8;
    else return static_cast<usize>(__builtin_clzll(w)) / 8;
}

// Validates bytes[0, len). Returns true when valid; otherwise fills *err.
// ASCII runs from an 8-aligned address are skipped 16 bytes at a time; the
// result is the one a byte-by-byte walk gives.
bool run_utf8_validation(const u8* v, usize len, Utf8Error* err) {
    usize i = 0;
    while (i < len) {
        u8 b = v[i];
        if (b < 0x80) {
            usize misalign = reinterpret_cast<usize>(v + i) & 7;
            if (misalign != 0) {
                // Up to the next 8-aligned address the walk goes byte by
                // byte; one word read finds where that stops (the first
                // non-ASCII byte or the aligned address).
                usize to_aligned = 8 - misalign;
                if (i + 8 <= len) {
                    u64 w = load64(v + i) & HIGH_BITS;
                    usize k = w != 0 ? first_high_byte(w) : 8;
                    i += k < to_aligned ? k : to_aligned;
                } else {
                    do i++;
                    while (i < len && v[i] < 0x80 && (reinterpret_cast<usize>(v + i) & 7) != 0);
                }
                continue;
            }
            // Two 16-byte blocks per test while they are ASCII, then one; a
            // block that is not ends the run at its first non-ASCII byte.
            while (i + 32 <= len &&
                   ((load64(v + i) | load64(v + i + 8) | load64(v + i + 16) | load64(v + i + 24)) & HIGH_BITS) == 0)
                i += 32;
            while (i + 16 <= len) {
                u64 lo = load64(v + i) & HIGH_BITS;
                u64 hi = load64(v + i + 8) & HIGH_BITS;
                if ((lo | hi) != 0) {
                    i += lo != 0 ? first_high_byte(lo) : 8 + first_high_byte(hi);
                    break;
                }
                i += 16;
            }
            while (i < len && v[i] < 0x80) i++;
            continue;
        }
        usize start = i;
        auto fail = [&](core::option::Option<u8> n) {
            err->valid_prefix_len = start;
            err->invalid_len = n;
            return false;
        };
        usize w = UTF8_SEQUENCE_WIDTH[b];
        if (w == 0) return fail(u8{1});
        if (i + w <= len) {
            // The whole sequence is present: no bounds tests per byte, and
            // per width only the second-byte limits its leads can narrow.
            u8 s1 = v[i + 1];
            if (w == 2) {
                if (!is_continuation(s1)) return fail(u8{1});
            } else if (w == 3) {
                u8 lo = b == 0xE0 ? 0xA0 : 0x80;
                u8 hi = b == 0xED ? 0x9F : 0xBF;
                if (static_cast<u8>(s1 - lo) > static_cast<u8>(hi - lo)) return fail(u8{1});
                if (!is_continuation(v[i + 2])) return fail(u8{2});
            } else {
                u8 lo = b == 0xF0 ? 0x90 : 0x80;
                u8 hi = b == 0xF4 ? 0x8F : 0xBF;
                if (static_cast<u8>(s1 - lo) > static_cast<u8>(hi - lo)) return fail(u8{1});
                if (!is_continuation(v[i + 2])) return fail(u8{2});
                if (!is_continuation(v[i + 3])) return fail(u8{3});
            }
        } else {
            // The input ends inside the sequence: a bad byte before the end
            // still decides, otherwise the sequence is incomplete.
            if (i + 1 < len && !second_byte_ok(b, v[i + 1])) return fail(u8{1});
            if (i + 2 < len && !is_continuation(v[i + 2])) return fail(u8{2});
            return fail(core::option::None);
        }
        i += w;
    }
    return true;
}

}  // namespace

Result<Str, Utf8Error> from_utf8(core::Slice<u8> bytes) {
    Utf8Error e{0, core::option::None};
    if (!run_utf8_validation(bytes.ptr, bytes.len, &e)) return Err(e);
    return Str(bytes.ptr, bytes.len);
}

Result<core::SliceMut<u8>, Utf8Error> from_utf8_mut(core::SliceMut<u8> bytes) {
    Utf8Error e{0, core::option::None};
    if (!run_utf8_validation(bytes.ptr, bytes.len, &e)) return Err(e);
    return bytes;
}

}  // namespace core::str::converts
