/*
 * Keeps the panic out of the template, so that all LazyLock instantiations share one copy.
 */
#include <vesk/sync/lazy_lock.hpp>

#include <core/panicking.hpp>

namespace vesk::sync::lazy_lock {

void panic_poisoned() {
    ::core::panicking::panic("LazyLock instance has previously been poisoned", KELM_HERE());
}

}  // namespace vesk::sync::lazy_lock
