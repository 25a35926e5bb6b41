/*
 * Raises the panic for an exhausted nested-lock count, out of line from the header's lock path and
 * at the caller's location.
 */
#include <vesk/sync/reentrant_lock.hpp>

#include <core/panicking.hpp>

namespace vesk::sync::reentrant_lock {

void lock_count_overflow(const ::core::panic::location::Location* loc) {
    ::core::panicking::panic("lock count overflow in reentrant mutex", loc);
}

}  // namespace vesk::sync::reentrant_lock
