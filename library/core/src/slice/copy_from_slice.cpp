/*
 * Formats both lengths into a panic reported at the location passed in.
 */
#include <core/slice/copy_from_slice.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::slice::copy_from_slice_impl_ {

// The message names the source first, so the arguments swap: dst_len 3 and src_len 5 print 5, then
// 3.
void len_mismatch_fail(usize dst_len, usize src_len, const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(
        ::core::fmt::format_args<
            "copy_from_slice: source slice length ({}) does not match destination slice length ({})">(src_len,
                                                                                                      dst_len),
        loc);
}

}  // namespace core::slice::copy_from_slice_impl_
