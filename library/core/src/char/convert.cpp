/*
 * Words the conversion failures as Display text, written through pad so that a width or precision
 * applies; a parse error other than EmptyString gets the too-many-characters text.
 */
#include <core/char/convert.hpp>

bool core::fmt::Display<::core::char_::convert::ParseCharError>::fmt(const void* value, Formatter& f) {
    auto kind = static_cast<const ::core::char_::convert::ParseCharError*>(value)->kind;
    return kind == ::core::char_::convert::CharErrorKind::EmptyString ? f.pad("cannot parse char from empty string")
                                                                      : f.pad("too many characters in string");
}
bool core::fmt::Display<::core::char_::convert::CharTryFromError>::fmt(const void*, Formatter& f) {
    return f.pad("converted integer out of range for `char`");
}
