// The failures of slice indexing by range.
#pragma once

#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace core::slice::index {

// The first rule that holds: start > len "range start index {start} out of
// range for slice of length {len}"; end > len "range end index {end} out of
// range for slice of length {len}"; start > end "slice index starts at
// {start} but ends at {end}"; otherwise the end-index message.
[[noreturn]] KELM_COLD void slice_index_fail(usize start, usize end, usize len,
                                             const ::core::panic::location::Location* loc);

}  // namespace core::slice::index
