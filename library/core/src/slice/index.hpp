// The failures of slice indexing by range.
#pragma once

#include <core/ops/range.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace core::slice::index {

// The first rule that holds: start > len "range start index {start} out of
// range for slice of length {len}"; end > len "range end index {end} out of
// range for slice of length {len}"; start > end "slice index starts at
// {start} but ends at {end}"; otherwise the end-index message.
[[noreturn]] KELM_COLD void slice_index_fail(usize start, usize end, usize len,
                                             const ::core::panic::location::Location* loc);

// The exclusive bounds of an inclusive range over a slice of length `len`.
// An end beyond the slice fails as a range end out of range (start 0, the
// range's end), a start after the end as the order failure.
::core::ops::range::Range<usize> range(::core::ops::range::RangeInclusive<usize> r, usize len);

}  // namespace core::slice::index
