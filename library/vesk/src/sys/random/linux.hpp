// Random bytes from the kernel: getrandom when it is usable, else the
// random devices. Every failure panics; nothing is returned to the caller.
#pragma once

// `linux` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("linux")
#undef linux

#include <atomic>

#include <core/primitive.hpp>
#include <vesk/sync/once_lock.hpp>

namespace vesk::sys::random::linux {

// The process-wide facts learnt on the way; each moves one way only.
extern std::atomic<bool> GETRANDOM_USABLE;      // cleared on EPERM or ENOSYS
extern std::atomic<bool> GRND_INSECURE_USABLE;  // cleared when the kernel rejects GRND_INSECURE
extern std::atomic<bool> URANDOM_SEEDED;        // set once "/dev/random" was seen readable
// The descriptor of "/dev/urandom", opened at most once and never closed.
extern ::vesk::sync::once_lock::OnceLock<i32> URANDOM_FILE;

// Fills the whole buffer. `insecure` accepts bytes from a pool that may not
// be fully initialised yet (hash keys), and never blocks for it.
void getrandom(u8* buf, usize len, bool insecure, const ::core::panic::location::Location* loc = KELM_HERE());

struct Keys {
    u64 k0;
    u64 k1;
};
// 16 insecure bytes; the first 8 are the first key.
Keys hashmap_random_keys();

}  // namespace vesk::sys::random::linux

#pragma pop_macro("linux")
