// `vesk::hash::random::RandomState`: the keys of a hash map's hasher. Its
// construction (per-thread keys seeded from the kernel) is the program's
// generic code; the library gives its Debug form.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::hash::random {

struct RandomState {
    u64 k0;
    u64 k1;
};

}  // namespace vesk::hash::random

// "RandomState { .. }": the keys are not shown.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::hash::random::RandomState);
