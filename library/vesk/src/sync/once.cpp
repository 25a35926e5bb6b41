/*
 * Holds the blocking waits of a Once, which differ only in how they treat poisoning, and its Debug
 * forms.
 */
#include <vesk/sync/once.hpp>

#include <core/fmt/builders.hpp>

namespace vesk::sync::once {

void Once::wait() {
    // A word of 0 returns without entering the platform wait; acquire makes writes released with
    // that value visible.
    if (inner.state.load(std::memory_order_acquire) != 0) inner.wait(false, KELM_HERE());
}

void Once::wait_force() {
    // Passing true accepts a poisoned Once instead of panicking.
    if (inner.state.load(std::memory_order_acquire) != 0) inner.wait(true, KELM_HERE());
}

}  // namespace vesk::sync::once

namespace core::fmt {

bool Debug<::vesk::sync::once::Once>::fmt(const void*, Formatter& f) {
    return f.debug_struct(Str("Once")).finish_non_exhaustive();
}

bool Debug<::vesk::sync::once::OnceState>::fmt(const void* value, Formatter& f) {
    auto st = static_cast<const ::vesk::sync::once::OnceState*>(value);
    return f.debug_struct(Str("OnceState")).field(Str("poisoned"), st->poisoned).finish();
}

}  // namespace core::fmt
