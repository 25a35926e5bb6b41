// `core::ascii`: the escape of one byte (\t \n \r, quotes and backslash after
// a backslash, other bytes outside 0x20..0x7E as \x and two lower-case hex
// digits).
#pragma once

#include <core/escape.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::ascii {

struct EscapeDefault {
    core::escape::EscapeIterInner<4> inner;
    bool next(u8* out) { return inner.next(out); }
    bool next_back(u8* out) { return inner.next_back(out); }
    usize len() const { return inner.len(); }
};
static_assert(sizeof(EscapeDefault) == 6);

inline EscapeDefault escape_default(u8 b) { return {core::escape::escape_ascii(b)}; }

}  // namespace core::ascii

KELM_FMT_FORM(core::fmt::Display, ::core::ascii::EscapeDefault);
KELM_FMT_FORM(core::fmt::Debug, ::core::ascii::EscapeDefault);
