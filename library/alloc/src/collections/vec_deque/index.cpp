/*
 * Prints a wrapped index as its bare usize, passing on the caller's formatter with its options.
 */
#include <alloc/collections/vec_deque/index.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::alloc::collections::vec_deque::index::WrappedIndex>::fmt(const void* value, Formatter& f) {
    return Display<usize>::fmt(&static_cast<const ::alloc::collections::vec_deque::index::WrappedIndex*>(value)->value, f);
}

}  // namespace core::fmt
