// `core::ascii::ascii_char::AsciiChar`: one byte 0x00..0x7F.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::ascii::ascii_char {

struct AsciiChar {
    u8 value;
};
static_assert(sizeof(AsciiChar) == 1);

}  // namespace core::ascii::ascii_char

// Padded like text.
KELM_FMT_FORM(core::fmt::Display, ::core::ascii::ascii_char::AsciiChar);
// Between apostrophes, unpadded: \0 \t \n \r \' \\, other controls and 0x7F
// as \xHH; the quotation mark as itself.
KELM_FMT_FORM(core::fmt::Debug, ::core::ascii::ascii_char::AsciiChar);
