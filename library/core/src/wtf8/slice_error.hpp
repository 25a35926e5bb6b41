// The slicing failure of WTF-8 byte strings.
#pragma once

#include <core/primitive.hpp>

namespace core::wtf8 {

// Panics at its own location, blaming the first rule that holds: begin past
// the end, end past the end, begin after end, begin inside a code point,
// else end inside a code point.
[[noreturn]] KELM_COLD void slice_error_fail(const u8* bytes, usize len, usize begin, usize end);

}  // namespace core::wtf8
