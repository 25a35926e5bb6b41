// The non-poisoning lock family: locks that ignore panics of their holders.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::sync::nonpoison {

// A try-lock of a non-poisoning lock found it held.
struct WouldBlock {};
static_assert(sizeof(WouldBlock) == 1);

}  // namespace vesk::sync::nonpoison

// "try_lock failed because the operation would block"; padded as text.
KELM_FMT_FORM(core::fmt::Display, ::vesk::sync::nonpoison::WouldBlock);
// "\"WouldBlock\"": the name in the quoted Debug form of text.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sync::nonpoison::WouldBlock);
