// The UTF-8 rules shared by the validator, the lossy chunks and the
// character iterators.
#pragma once

#include <core/primitive.hpp>

namespace core::str::validations {

// Length of the sequence a leading byte starts: 1 for ASCII, 2 to 4 for
// valid leads, 0 for bytes that cannot lead (continuations, the overlong
// leads 0xC0 and 0xC1, and 0xF5 to 0xFF).
extern const u8 UTF8_SEQUENCE_WIDTH[256];

// 0x80 to 0xBF: the byte continues a sequence.
constexpr bool is_continuation(u8 b) { return static_cast<i8>(b) < -64; }

// Whether `second` may follow the leading byte `lead` of a multi-byte
// sequence: a continuation byte, narrowed for the leads that would give
// overlong forms, surrogates or values above U+10FFFF.
constexpr bool second_byte_ok(u8 lead, u8 second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return is_continuation(second);
    }
}

}  // namespace core::str::validations
