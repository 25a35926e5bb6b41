#include <vesk/sync/lazy_lock.hpp>

#include <core/panicking.hpp>

namespace vesk::sync::lazy_lock {

void panic_poisoned() {
    static constexpr char msg[] = "LazyLock instance has previously been poisoned";
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
}

}  // namespace vesk::sync::lazy_lock
