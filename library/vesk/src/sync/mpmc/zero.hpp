// The token of a rendezvous (zero-capacity) channel operation.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::sync::mpmc::zero {

// Identifies the rendezvous packet of one operation.
struct ZeroToken {
    usize token;
};
static_assert(sizeof(ZeroToken) == 8);

}  // namespace vesk::sync::mpmc::zero

namespace core::fmt {
// The token word in the Debug form of usize.
template <>
struct Debug<::vesk::sync::mpmc::zero::ZeroToken> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
