/*
 * Forwards to the kernel wrapper and passes the caller's location along for reporting a failure.
 */
#include <vesk/random.hpp>

#include <vesk/sys/random/linux.hpp>

namespace vesk::random {

void DefaultRandomSource::fill_bytes(u8* buf, usize len, const ::core::panic::location::Location* loc) const {
    ::vesk::sys::random::linux::getrandom(buf, len, false, loc);
}

}  // namespace vesk::random
