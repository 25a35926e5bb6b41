// Display, Debug, LowerExp and UpperExp of f16, f32 and f64.
//
// Display: shortest digits in decimal notation, or exactly `precision`
// fractional digits. Debug: like Display with at least one fractional
// digit, but exponential notation below 1e-4 and from 1e16 on (thresholds
// rounded to the value's own width) when no precision is given. The
// exponent forms: shortest digits, or precision + 1 significant digits.
// Width, fill, alignment and '0' apply through
// `core::fmt::Formatter::pad_formatted_parts`; '+' shows a plus sign on
// non-negative values (never on NaN). Nothing allocates.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::fmt {

#define KELM_FMT_FLOAT_FORMS(T) \
    KELM_FMT_FORM(Display, T);  \
    KELM_FMT_FORM(Debug, T);    \
    KELM_FMT_FORM(LowerExp, T); \
    KELM_FMT_FORM(UpperExp, T)

KELM_FMT_FLOAT_FORMS(f64);
KELM_FMT_FLOAT_FORMS(f32);
KELM_FMT_FLOAT_FORMS(f16);  // the value pointer points at the 16-bit pattern

#undef KELM_FMT_FLOAT_FORMS

}  // namespace core::fmt

namespace core::fmt::float_ {

// The four drivers of the forms, one set per width; `plus` is the '+' flag.
#define KELM_FMT_FLOAT_DRIVERS(T)                                                                            \
    bool float_to_decimal_common_shortest(Formatter& f, bool plus, u16 min_frac_digits, T v);               \
    bool float_to_decimal_common_exact(Formatter& f, bool plus, u16 frac_digits, T v);                      \
    bool float_to_exponential_common_shortest(Formatter& f, bool plus, bool upper, T v);                    \
    bool float_to_exponential_common_exact(Formatter& f, bool plus, u16 precision, bool upper, T v)

KELM_FMT_FLOAT_DRIVERS(f64);
KELM_FMT_FLOAT_DRIVERS(f32);
KELM_FMT_FLOAT_DRIVERS(f16);

#undef KELM_FMT_FLOAT_DRIVERS

}  // namespace core::fmt::float_
