// Runs of '0' for zero padding and the zero runs of formatted numbers: one
// write_str per 64 zeros at most, all from one constant text, so that no
// buffer is filled.
#pragma once

#include <core/primitive.hpp>

namespace core::fmt::zeros {

// n zeros through `write_str` (none for 0); true at the first failure.
KELM_INLINE bool write_zeros(void* sink, bool (*write_str)(void*, Str), usize n) {
    static constexpr char ZEROS[65] = "0000000000000000000000000000000000000000000000000000000000000000";
    for (; n > 64; n -= 64)
        if (write_str(sink, Str(ZEROS, 64))) return true;
    return n != 0 && write_str(sink, Str(ZEROS, n));
}

}  // namespace core::fmt::zeros
