// `core::bstr::ByteStr`: a borrowed string of arbitrary bytes, shown as text.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::bstr {

struct ByteStr {
    const u8* ptr;
    usize len;

    static ByteStr of(core::Slice<u8> b) { return {b.ptr, b.len}; }
};
static_assert(sizeof(ByteStr) == 16);

}  // namespace core::bstr

// Quoted and escaped, unpadded: ASCII through the byte escapes (\0 for NUL),
// other characters through the Debug escape with every flag, each invalid
// byte as \x and two lower-case hex digits.
KELM_FMT_FORM(core::fmt::Debug, ::core::bstr::ByteStr);
// The text with one U+FFFD per invalid sequence, padded and cut like text,
// without building the text.
KELM_FMT_FORM(core::fmt::Display, ::core::bstr::ByteStr);
