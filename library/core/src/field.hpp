// A member of a field-representing type: a field given by name, or by
// position when it has none.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::field {

struct Member {
    const u8* name;  // null: the field is known by position only
    usize name_len;
    u32 position;
};

}  // namespace core::field

// The name, padded; without a name the position in the u32 Display form.
KELM_FMT_FORM(core::fmt::Display, ::core::field::Member);
