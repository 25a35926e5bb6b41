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
    // Selects rather than branches: the common leads take the full range.
    u8 lo = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    u8 hi = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return second >= lo && second <= hi;
}

}  // namespace core::str::validations
