// `core::unicode::unicode_data::white_space`: the White_Space property. The
// exported map covers the two pages with scattered members; `lookup` is the
// test the callers build in.
#pragma once

#include <core/primitive.hpp>

namespace core::unicode::unicode_data::white_space {

// Indexed by the low byte: bit 0 for U+0000..U+00FF (0x85, 0xA0), bit 1 for
// U+2000..U+20FF. The ASCII members are tested directly.
extern const u8 WHITESPACE_MAP[256];

KELM_INLINE bool lookup(u32 c) {
    if (c == 0x20 || (c - 0x09) < 5) return true;
    if (c < 0x85) return false;
    switch (c >> 8) {
        case 0x00: return (WHITESPACE_MAP[c & 0xFF] & 1) != 0;
        case 0x16: return c == 0x1680;
        case 0x20: return (WHITESPACE_MAP[c & 0xFF] & 2) != 0;
        case 0x30: return c == 0x3000;
        default: return false;
    }
}

}  // namespace core::unicode::unicode_data::white_space
