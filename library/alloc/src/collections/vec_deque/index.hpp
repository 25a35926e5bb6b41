// `alloc::collections::vec_deque::index::WrappedIndex`: a physical index
// into a ring buffer.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace alloc::collections::vec_deque::index {

struct WrappedIndex {
    usize value;
};

}  // namespace alloc::collections::vec_deque::index

// The index in the usize Display form.
KELM_FMT_FORM(core::fmt::Display, ::alloc::collections::vec_deque::index::WrappedIndex);
