#include <core/unicode/unicode_data/conversions.hpp>

namespace core::unicode::unicode_data::conversions {

namespace {

#include "conversions_tables.inc"

constexpr CasePlane LOWER[2] = {LOWER0, LOWER1};
constexpr CasePlane UPPER[2] = {UPPER0, UPPER1};
constexpr CasePlane TITLE[2] = {TITLE0, TITLE1};

KELM_INLINE Mapped one(u32 c) { return {{c, 0, 0}}; }

}  // namespace

bool lookup(u32 c, const CasePlane (&planes)[2], Mapped* out) {
    if (c >= 0x20000) return false;
    u32 p = c >> 16;
    u16 v = static_cast<u16>(c);
    const CasePlane& plane = planes[p];
    if (usize n = plane.ranges.len) {
        // The last range whose start <= v (the first when none is).
        const CaseRange* r = plane.ranges.ptr;
        usize lo = 0;
        while (n > 1) {
            usize half = n / 2;
            if (r[lo + half].start <= v) lo += half;
            n -= half;
        }
        const CaseRange& e = r[lo];
        if (e.start <= v && v <= e.start + e.length && (!(e.flags & 1) || ((v ^ e.start) & 1) == 0)) {
            *out = one((p << 16) | static_cast<u16>(v + e.delta));
            return true;
        }
    }
    usize lo = 0, hi = plane.multi.len;
    while (lo < hi) {
        usize mid = lo + (hi - lo) / 2;
        const CaseMulti& m = plane.multi.ptr[mid];
        if (m.unit == v) {
            for (usize k = 0; k < 3; k++) out->chars[k] = m.mapped[k] ? (p << 16) | m.mapped[k] : 0;
            return true;
        }
        if (m.unit < v) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

Mapped to_lower(u32 c) {
    if (c < 0xC0) return one(c - 'A' < 26 ? c + 0x20 : c);
    Mapped m;
    return lookup(c, LOWER, &m) ? m : one(c);
}

Mapped to_upper(u32 c) {
    if (c < 0xB5) return one(c - 'a' < 26 ? c - 0x20 : c);
    Mapped m;
    return lookup(c, UPPER, &m) ? m : one(c);
}

Mapped to_title(u32 c) {
    if (c < 0xB5) return one(c - 'a' < 26 ? c - 0x20 : c);
    Mapped m;
    return lookup(c, TITLE, &m) || lookup(c, UPPER, &m) ? m : one(c);
}

}  // namespace core::unicode::unicode_data::conversions
