#include <core/unicode/unicode_data/conversions.hpp>

namespace core::unicode::unicode_data::conversions {

namespace {

#include "conversions_tables.inc"

constexpr CasePlane LOWER[2] = {LOWER0, LOWER1};
constexpr CasePlane UPPER[2] = {UPPER0, UPPER1};
constexpr CasePlane TITLE[2] = {TITLE0, TITLE1};

// A result while it is built: the first two characters as one 64-bit value
// (first in the low half), the third apart. Kept out of the array until the
// end so that it stays in registers: three stores read back as a word stall.
struct Packed {
    u64 lo;
    u32 hi;
    u32 first() const { return static_cast<u32>(lo); }
};

KELM_INLINE Packed one(u32 c) { return {c, 0}; }

KELM_INLINE Mapped unpack(Packed r) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lo holds chars[0] in its low half");
    Mapped m;
    __builtin_memcpy(m.chars, &r.lo, 8);
    m.chars[2] = r.hi;
    return m;
}

// The search of one plane, inlined into each conversion so that the result
// stays in registers and the range search is unrolled over the table's known
// length; a first character 0 means no entry (U+0000 never reaches the
// tables).
KELM_INLINE Packed search_plane(const CasePlane& plane, u32 p, u16 v) {
    const CaseRange* r = plane.ranges.ptr;
    // Below the first range start only a multi entry can match.
    if (usize n = plane.ranges.len; n != 0 && r[0].start <= v) {
        // The last range whose start <= v: one load, compare and conditional
        // move per step.
#pragma GCC unroll 16
        while (n > 1) {
            usize half = n / 2;
            if (r[half].start <= v) r += half;
            n -= half;
        }
        if (v <= r->start + r->length && (!(r->flags & 1) || ((v ^ r->start) & 1) == 0))
            return one((p << 16) | static_cast<u16>(v + r->delta));
    }
    usize lo = 0, hi = plane.multi.len;
    while (lo < hi) {
        usize mid = lo + (hi - lo) / 2;
        const CaseMulti& m = plane.multi.ptr[mid];
        if (m.unit == v) {
            auto unit = [&](usize k) { return m.mapped[k] ? (p << 16) | m.mapped[k] : 0; };
            return {unit(0) | (u64{unit(1)} << 32), unit(2)};
        }
        if (m.unit < v) lo = mid + 1;
        else hi = mid;
    }
    return one(0);
}

KELM_INLINE Packed search(u32 c, const CasePlane (&planes)[2]) {
    if (c >= 0x20000) return one(0);
    u16 v = static_cast<u16>(c);
    return c < 0x10000 ? search_plane(planes[0], 0, v) : search_plane(planes[1], 1, v);
}

}  // namespace

bool lookup(u32 c, const CasePlane (&planes)[2], Mapped* out) {
    Packed m = search(c, planes);
    if (m.first() == 0) return false;
    *out = unpack(m);
    return true;
}

Mapped to_lower(u32 c) {
    if (c < 0xC0) return unpack(one(c - 'A' < 26 ? c + 0x20 : c));
    Packed m = search(c, LOWER);
    return unpack(m.first() ? m : one(c));
}

Mapped to_upper(u32 c) {
    if (c < 0xB5) return unpack(one(c - 'a' < 26 ? c - 0x20 : c));
    Packed m = search(c, UPPER);
    return unpack(m.first() ? m : one(c));
}

Mapped to_title(u32 c) {
    if (c < 0xB5) return unpack(one(c - 'a' < 26 ? c - 0x20 : c));
    Packed m = search(c, TITLE);
    if (m.first() == 0) m = search(c, UPPER);
    return unpack(m.first() ? m : one(c));
}

}  // namespace core::unicode::unicode_data::conversions
