// `core::io::util::Repeat`: a reader that yields one byte for ever.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::io::util {

struct Repeat {
    u8 byte;

    // Fills the whole buffer; never ends and never fails.
    usize read(SliceMut<u8> buf) const {
        if (buf.len != 0) __builtin_memset(buf.ptr, byte, buf.len);
        return buf.len;
    }
};
static_assert(sizeof(Repeat) == 1);

inline Repeat repeat(u8 byte) { return Repeat{byte}; }

}  // namespace core::io::util

// "Repeat { .. }": the byte is not shown.
KELM_FMT_FORM(core::fmt::Debug, ::core::io::util::Repeat);
