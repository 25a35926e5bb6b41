// Character counting: the number of bytes that are not continuation bytes.
#pragma once

#include <core/primitive.hpp>

namespace core::str::count {

// Word-parallel count for texts of any length (used from 32 bytes up).
usize do_count_chars(Str s);
// Plain byte loop.
usize char_count_general_case(core::Slice<u8> s);

}  // namespace core::str::count
