// The length check of copying one slice into another.
#pragma once

#include <core/panic/location.hpp>

namespace core::slice::copy_from_slice_impl_ {

// "copy_from_slice: source slice length ({}) does not match destination
// slice length ({})" at the caller's location.
[[noreturn]] KELM_COLD void len_mismatch_fail(usize dst_len, usize src_len,
                                              const ::core::panic::location::Location* loc);

}  // namespace core::slice::copy_from_slice_impl_
