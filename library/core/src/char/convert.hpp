// `core::char_::convert`: the failures of making a char from a text or an
// integer.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::char_::convert {

enum class CharErrorKind : u8 { EmptyString = 0, TooManyChars = 1 };

struct ParseCharError {
    CharErrorKind kind;
};
static_assert(sizeof(ParseCharError) == 1);

struct CharTryFromError {};

}  // namespace core::char_::convert

KELM_FMT_FORM(core::fmt::Display, ::core::char_::convert::ParseCharError);
KELM_FMT_FORM(core::fmt::Display, ::core::char_::convert::CharTryFromError);
