/*
 * Gives scan_number an out-of-line form that returns an Option instead of filling an
 * out-parameter.
 */
#include <core/num/imp/dec2flt/parse.hpp>

namespace core::num::imp::dec2flt::parse {

::core::option::Option<ParsedDecimal> parse_number(Slice<u8> s) {
    ParsedDecimal n;
    if (!scan_number(s.ptr, s.ptr + s.len, n)) return ::core::option::None;
    return n;
}

}  // namespace core::num::imp::dec2flt::parse
