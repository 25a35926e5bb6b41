#include <core/unicode/printable.hpp>

namespace core::unicode::printable {

namespace {

#include "printable_tables.inc"

// Singletons first (one group per high byte, in order), then the runs that
// alternate printable / not from a printable one (lengths of one byte, or two
// bytes when the first has bit 7 set), walked in order.
template <usize H, usize L, usize R>
bool check(u16 v, const u8 (&high)[H][2], const u8 (&low)[L], const u8 (&runs)[R]) {
    u8 hi = static_cast<u8>(v >> 8), lo = static_cast<u8>(v);
    usize start = 0;
    for (usize i = 0; i < H; i++) {
        usize end = start + high[i][1];
        if (high[i][0] == hi) {
            for (usize k = start; k < end; k++)
                if (low[k] == lo) return false;
            break;
        }
        if (high[i][0] > hi) break;
        start = end;
    }
    i32 x = v;
    bool current = true;
    for (usize i = 0; i < R;) {
        // Eight one-byte runs at once when they all end at or before v: an
        // even number of flips leaves `current` as it is.
        if (i + 8 <= R) {
            u64 w;
            __builtin_memcpy(&w, runs + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                u64 pairs = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
                i32 sum = static_cast<i32>((pairs * 0x0001000100010001ull) >> 48);
                if (x - sum >= 0) {
                    x -= sum;
                    i += 8;
                    continue;
                }
            }
        }
        i32 len = runs[i++];
        if (len & 0x80) len = ((len & 0x7F) << 8) | runs[i++];
        x -= len;
        if (x < 0) break;
        current = !current;
    }
    return current;
}

}  // namespace

bool is_printable(u32 c) {
    if (c < 0x20) return false;
    if (c < 0x7F) return true;
    if (c < 0x10000) return check(static_cast<u16>(c), SINGLETONS0_HIGH, SINGLETONS0_LOW, RUNS0);
    if (c < 0x20000) return check(static_cast<u16>(c), SINGLETONS1_HIGH, SINGLETONS1_LOW, RUNS1);
    for (auto& r : UPPER_PLANES_NOT_PRINTABLE)
        if (c >= r[0] && c <= r[1]) return false;
    return true;
}

}  // namespace core::unicode::printable
