// `<T as FromStr>::from_str` is `core::str::traits::FromStr<T>::from_str`:
// the parsers of text into values. Each parsing module specialises it for
// its types.
#pragma once

namespace core::str::traits {

template <class T>
struct FromStr;

}  // namespace core::str::traits
