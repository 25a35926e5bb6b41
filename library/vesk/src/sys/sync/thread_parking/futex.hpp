// The park protocol of a thread record's park word, on a futex.
//
// Word values: Idle 0 (no token, nobody parked), Sleeping -1 (the owner is
// parked or about to sleep), TokenReady 1 (an unpark is pending). Only the
// owning thread parks; any thread may unpark. Several unparks leave one
// token; a token given before a park makes that park return at once.
#pragma once

#include <atomic>

#include <core/primitive.hpp>
#include <core/time.hpp>

namespace vesk::sys::sync::thread_parking::futex {

inline constexpr u32 PARK_IDLE = 0;
inline constexpr u32 PARK_SLEEPING = static_cast<u32>(-1);
inline constexpr u32 PARK_TOKEN_READY = 1;

using ParkWord = std::atomic<u32>;

// Returns once a token was consumed (a ready token makes no system call).
void park(ParkWord* word);

// As park, but returns after at most `d` (a deadline that overflows waits
// without limit); the word is Idle afterwards either way.
void park_timeout(ParkWord* word, ::core::time::Duration d);

// Leaves a token and wakes the owner when it sleeps.
void unpark(ParkWord* word);

}  // namespace vesk::sys::sync::thread_parking::futex
