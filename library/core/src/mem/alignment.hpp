// `core::mem::alignment::Alignment`: a power of two held as usize.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::mem::alignment {

struct Alignment {
    usize value;  // a power of two
};
static_assert(sizeof(Alignment) == 8);

}  // namespace core::mem::alignment

// "{} (1 << {})": the value, then its base-2 logarithm.
KELM_FMT_FORM(core::fmt::Debug, ::core::mem::alignment::Alignment);
