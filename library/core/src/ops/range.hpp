// `core::ops::range::Range` (start..end), `core::ops::range::RangeFull` (..)
// and `core::ops::range::RangeInclusive` (start..=end).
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

// An exhausted range has yielded its last value: it covers start..end.
template <class T>
struct RangeInclusive {
    T start;
    T end;
    bool exhausted;
};

}  // namespace core::ops::range

// Both ends in the usize Debug form under the placeholder's options; the
// dots as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::ops::range::Range<core::usize>);
// "..", as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::ops::range::RangeFull);
