// The UTF-8 rules shared by the validator, the lossy chunks and the
// character iterators.
#pragma once

#include <core/primitive.hpp>

namespace core::str::validations {

// Length of the sequence a leading byte starts: 1 for ASCII, 2 to 4 for
// valid leads, 0 for bytes that cannot lead (continuations, the overlong
// leads 0xC0 and 0xC1, and 0xF5 to 0xFF). A constant of each translation
// unit (internal linkage), so the validator reads it without indirection.
constexpr u8 UTF8_SEQUENCE_WIDTH[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 00
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // C0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // D0
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // E0
    4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // F0
};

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
