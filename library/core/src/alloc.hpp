// `core::alloc::AllocError`: an allocator's refusal (no data).
#pragma once

#include <core/fmt/traits.hpp>

namespace core::alloc {

struct AllocError {};

}  // namespace core::alloc

// "memory allocation failed", as is.
KELM_FMT_FORM(core::fmt::Display, ::core::alloc::AllocError);
