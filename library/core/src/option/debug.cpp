/*
 * Compiles the shared Option Debug instances that the header declares as extern templates.
 */
#include <core/option/debug.hpp>

namespace core::fmt {

template struct Debug<::core::option::Option<Str>>;
template struct Debug<::core::option::Option<i32>>;
template struct Debug<::core::option::Option<u32>>;
template struct Debug<::core::option::Option<const usize*>>;

}  // namespace core::fmt
