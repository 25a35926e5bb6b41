// Decimal text to f16, f32 and f64, correctly rounded (ties to even).
//
// Grammar: an optional '+' or '-', then digits with an optional '.' (at
// least one digit on either side) and an optional exponent 'e' or 'E' with
// an optional sign and at least one digit; or one of the words "inf",
// "infinity" and "nan" in any letter case. Nothing else: no spaces, no
// underscores, no hexadecimal. A value beyond the range gives infinity or
// zero with the text's sign; "-nan" is a NaN with the sign bit set.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/traits.hpp>

namespace core::num::float_parse {

enum class ParseFloatKind : u8 { Empty, Invalid };

// Why a text did not parse as a float.
struct ParseFloatError {
    ParseFloatKind kind;
};
static_assert(sizeof(ParseFloatError) == 1);

}  // namespace core::num::float_parse

// "cannot parse float from empty string" or "invalid float literal", through pad.
KELM_FMT_FORM(core::fmt::Display, ::core::num::float_parse::ParseFloatError);

namespace core::str::traits {

#define KELM_FLOAT_FROM_STR(T)                                                                   \
    template <>                                                                                  \
    struct FromStr<T> {                                                                          \
        static ::core::result::Result<T, ::core::num::float_parse::ParseFloatError> from_str(Str s); \
    }
KELM_FLOAT_FROM_STR(f64);
KELM_FLOAT_FROM_STR(f32);
KELM_FLOAT_FROM_STR(f16);
#undef KELM_FLOAT_FROM_STR

}  // namespace core::str::traits
