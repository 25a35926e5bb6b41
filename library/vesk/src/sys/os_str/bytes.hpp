// The platform form of OS strings on this system: plain bytes with no
// encoding constraint and no terminator.
#pragma once

#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::os_str::bytes {

// Owned bytes.
struct Buf {
    ::alloc::vec::Vec<u8> inner;
};
static_assert(sizeof(Buf) == 24);

// Borrowed bytes.
struct Slice {
    core::Slice<u8> inner;

    struct try_check_public_boundary_ {
        // Index i (0 < i < len, bytes i - 1 and i both 0x80 or above) may
        // split the bytes when a complete character starts or ends there.
        static bool slow_path(core::Slice<u8> bytes, usize index);
    };

    // Whether the bytes may be split at `index`: at either end, next to an
    // ASCII byte, or where a complete character starts or ends; never
    // inside a character, between two invalid non-ASCII bytes, or past the
    // end.
    bool is_public_boundary(usize index) const {
        const u8* p = inner.ptr;
        if (index == 0 || index == inner.len) return true;
        if (index > inner.len) return false;
        if (p[index - 1] < 0x80 || p[index] < 0x80) return true;
        return try_check_public_boundary_::slow_path(inner, index);
    }
};
static_assert(sizeof(Slice) == 16);

}  // namespace vesk::sys::os_str::bytes

// The text with one U+FFFD per invalid sequence, padded like text.
KELM_FMT_FORM(core::fmt::Display, ::vesk::sys::os_str::bytes::Buf);
KELM_FMT_FORM(core::fmt::Display, ::vesk::sys::os_str::bytes::Slice);
// Quoted and escaped like text, each invalid byte as \x and two upper-case
// hex digits, unpadded.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::os_str::bytes::Buf);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::os_str::bytes::Slice);
