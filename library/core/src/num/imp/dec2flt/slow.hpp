// The last-resort conversion: the whole text as a decimal digit buffer,
// scaled by powers of two until its integer part is the significand.
// Always right, also past the buffer's 768 digits.
#pragma once

#include <core/num/imp/dec2flt/lemire.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::slow {

// The text after the sign, already known to be a decimal number.
template <class F>
lemire::BiasedFloat parse_long_mantissa(Slice<u8> s);

extern template lemire::BiasedFloat parse_long_mantissa<f64>(Slice<u8> s);
extern template lemire::BiasedFloat parse_long_mantissa<f32>(Slice<u8> s);
extern template lemire::BiasedFloat parse_long_mantissa<f16>(Slice<u8> s);

}  // namespace core::num::imp::dec2flt::slow
