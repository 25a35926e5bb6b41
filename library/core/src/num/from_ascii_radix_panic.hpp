// The radix check of the integer parsers.
#pragma once

#include <core/panic/location.hpp>

namespace core::num {

// "from_ascii_radix: radix must lie in the range `[2, 36]` - found {}".
[[noreturn]] KELM_COLD void from_ascii_radix_panic(u32 radix, const ::core::panic::location::Location* loc);

}  // namespace core::num
