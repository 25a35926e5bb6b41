/*
 * Raises the poisoned-cell panic outside the template, reporting this function's own location.
 */
#include <core/cell/lazy.hpp>

#include <core/panicking.hpp>

namespace core::cell::lazy {

void panic_poisoned() {
    ::core::panicking::panic("LazyCell instance has previously been poisoned", KELM_HERE());
}

}  // namespace core::cell::lazy
