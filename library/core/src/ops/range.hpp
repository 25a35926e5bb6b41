// `core::ops::range::Range` (start..end) and `core::ops::range::RangeFull` (..).
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::ops::range {

template <class T>
struct Range {
    T start;
    T end;
};

struct RangeFull {};

}  // namespace core::ops::range

// Both ends in the usize Debug form under the placeholder's options; the
// dots as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::ops::range::Range<core::usize>);
// "..", as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::ops::range::RangeFull);
