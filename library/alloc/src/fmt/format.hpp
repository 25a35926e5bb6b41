// `alloc::fmt::format::format_inner`: renders a request into a new String,
// sized once from an estimate of its literal text.
#pragma once

#include <alloc/string.hpp>
#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>

namespace alloc::fmt::format {

// The String is allocated once, at exactly the estimated capacity: the text
// length of a no-placeholder request; otherwise twice the literal bytes, or
// 0 when a placeholder comes before any literal and there are fewer than 16
// of them. Panics when a formatting function reports an error (the String
// itself never fails).
::alloc::string::String format_inner(::core::fmt::Arguments args);

}  // namespace alloc::fmt::format
