#include <vesk/sync/reentrant_lock.hpp>

#include <core/panicking.hpp>

namespace vesk::sync::reentrant_lock {

void lock_count_overflow(const ::core::panic::location::Location* loc) {
    static constexpr char msg[] = "lock count overflow in reentrant mutex";
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, loc);
}

}  // namespace vesk::sync::reentrant_lock
