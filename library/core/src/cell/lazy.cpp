#include <core/cell/lazy.hpp>

#include <core/panicking.hpp>

namespace core::cell::lazy {

void panic_poisoned() {
    static constexpr char msg[] = "LazyCell instance has previously been poisoned";
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
}

}  // namespace core::cell::lazy
