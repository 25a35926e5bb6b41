#include <vesk/sys/sync/thread_parking/futex.hpp>

#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::sys::sync::thread_parking::futex {

namespace sysfutex = ::vesk::sys::pal::unix::futex;

void park(ParkWord* word) {
    // Acquire: a consumed token makes the unparker's earlier writes visible
    // (pairs with the release swap in unpark).
    if (word->fetch_sub(1, std::memory_order_acquire) == PARK_TOKEN_READY) return;
    // The word is now Sleeping.
    for (;;) {
        sysfutex::futex_wait(word, PARK_SLEEPING, ::core::option::None);
        u32 expected = PARK_TOKEN_READY;
        if (word->compare_exchange_strong(expected, PARK_IDLE, std::memory_order_acquire,
                                          std::memory_order_relaxed))
            return;
        // Spurious wake-up: still Sleeping.
    }
}

void park_timeout(ParkWord* word, ::core::time::Duration d) {
    if (word->fetch_sub(1, std::memory_order_acquire) == PARK_TOKEN_READY) return;
    sysfutex::futex_wait(word, PARK_SLEEPING, ::core::option::Option<::core::time::Duration>(d));
    // Whether a token came or the time ran out, leave the word Idle; acquire
    // pairs with an unpark that may have raced with the timeout.
    word->exchange(PARK_IDLE, std::memory_order_acquire);
}

void unpark(ParkWord* word) {
    // Release: what this thread wrote before unparking is visible to the
    // owner once it consumes the token.
    if (word->exchange(PARK_TOKEN_READY, std::memory_order_release) == PARK_SLEEPING) sysfutex::futex_wake(word);
}

}  // namespace vesk::sys::sync::thread_parking::futex
