// `core::str::traits::FromStr`: parsing a value from text. The parsers of
// each type specialise it beside the type (the integers in
// <core/num/int_parse.hpp>).
#pragma once

namespace core::str::traits {

// `<T as FromStr>::from_str` is `FromStr<T>::from_str`.
template <class T>
struct FromStr;

}  // namespace core::str::traits
