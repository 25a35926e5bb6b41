/*
 * Picks one of two fixed messages for a failed float parse and pads it; a kind other than Empty
 * gets the "invalid float literal" text.
 */
#include <core/num/float_parse.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::core::num::float_parse::ParseFloatError>::fmt(const void* value, Formatter& f) {
    using ::core::num::float_parse::ParseFloatError;
    using ::core::num::float_parse::ParseFloatKind;
    return f.pad(static_cast<const ParseFloatError*>(value)->kind == ParseFloatKind::Empty
                     ? Str("cannot parse float from empty string")
                     : Str("invalid float literal"));
}

}  // namespace core::fmt
