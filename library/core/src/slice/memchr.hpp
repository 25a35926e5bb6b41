// Byte search over slices, two 64-bit words (16 bytes) per step.
//
// Call-site rule for forward searches: a span of fewer than 16 bytes is
// scanned byte by byte from its start, a longer one goes to
// `memchr_aligned`. The backward search takes any length.
#pragma once

#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::slice::memchr {

// Index of the first `c` in `haystack`. Meant for 16 bytes or more; shorter
// slices still give the right answer (byte by byte), they are just not the
// case the word loop is for.
core::option::Option<usize> memchr_aligned(u8 c, core::Slice<u8> haystack);

// Index of the last `c` in `haystack`, any length.
core::option::Option<usize> memrchr(u8 c, core::Slice<u8> haystack);

}  // namespace core::slice::memchr
