// `alloc::str`: case conversion of whole texts into new Strings, by the full
// case mappings with the final-sigma rule for the Greek capital sigma.
#pragma once

#include <alloc/string.hpp>
#include <core/primitive.hpp>

namespace alloc::str {

// `<str>::to_lowercase`, `<str>::to_uppercase`: capacity reserved once at
// the text's length; ASCII goes through 16-byte blocks.
::alloc::string::String to_lowercase(core::Str s);
::alloc::string::String to_uppercase(core::Str s);
// `<str>::word_to_titlecase`: the text as one word: unchanged up to its first
// cased character, that one in title case, the rest in lower case.
::alloc::string::String word_to_titlecase(core::Str s);

// The lower case of the capital sigma at byte i of s: U+03C2 (final) when a
// cased character precedes it and none follows, skipping case-ignorable
// characters both ways; else U+03C3. i and i + 2 are character boundaries.
u32 map_uppercase_sigma(core::Str s, usize i);

}  // namespace alloc::str
