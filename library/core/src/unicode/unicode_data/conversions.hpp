// `core::unicode::unicode_data::conversions`: the full lower, upper and title
// case mappings (unconditional special casings included; the final sigma is
// the text conversions' business). A result is up to three characters, the
// unused ones U+0000.
#pragma once

#include <core/primitive.hpp>

namespace core::unicode::unicode_data::conversions {

// Covers start..start+length (both included); with flags bit 0 only the code
// points of start's parity. delta is added to the low 16 bits.
struct CaseRange {
    u16 start;
    u8 length;
    u8 flags;
    i16 delta;
};
static_assert(sizeof(CaseRange) == 6);

// A mapping to two or three characters (all in plane 0); unit 0 is absent.
struct CaseMulti {
    u16 unit;
    u16 mapped[3];
};
static_assert(sizeof(CaseMulti) == 8);

// One plane of a mapping: ranges sorted by start, multi entries by unit.
struct CasePlane {
    Slice<CaseRange> ranges;
    Slice<CaseMulti> multi;
};

struct Mapped {
    u32 chars[3];
    // 1, 2 or 3: the characters before the first U+0000 after the first.
    usize len() const { return chars[1] == 0 ? 1 : chars[2] == 0 ? 2 : 3; }
};

// The table search of one mapping (planes[0] and planes[1]); false when no
// entry covers c.
bool lookup(u32 c, const CasePlane (&planes)[2], Mapped* out);

Mapped to_lower(u32 c);
Mapped to_upper(u32 c);
Mapped to_title(u32 c);

}  // namespace core::unicode::unicode_data::conversions
