// `core::unicode::printable`: whether Debug output shows a character as it
// is. Printable means a general category other than Cc, Cf, Cs, Co, Cn, Zl,
// Zp and Zs, with U+0020 counted as printable.
#pragma once

#include <core/primitive.hpp>

namespace core::unicode::printable {

bool is_printable(u32 c);

}  // namespace core::unicode::printable
