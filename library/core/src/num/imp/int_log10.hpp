// The failure of the integer logarithm of zero or a negative value.
#pragma once

#include <core/panic/location.hpp>

namespace core::num::imp::int_log10 {

// "argument of integer logarithm must be positive", at the caller's location.
[[noreturn]] KELM_COLD void panic_for_nonpositive_argument(const ::core::panic::location::Location* loc);

}  // namespace core::num::imp::int_log10
