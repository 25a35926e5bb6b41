// The failure of the integer square root of a negative value.
#pragma once

#include <core/panic/location.hpp>

namespace core::num::imp::int_sqrt {

// "argument of integer square root cannot be negative", at the caller's location.
[[noreturn]] KELM_COLD void panic_for_negative_argument(const ::core::panic::location::Location* loc);

}  // namespace core::num::imp::int_sqrt
