// Condition variables of the lock families. Both front ends wake through the
// platform condition variable's futex word; notifying is the same code for
// both, exported under each family's name.
#pragma once

#include <core/fmt/traits.hpp>
#include <vesk/sys/sync/condvar/futex.hpp>

namespace vesk::sync::nonpoison::condvar {

struct Condvar {
    ::vesk::sys::sync::condvar::futex::Condvar inner;

    constexpr Condvar() = default;
    // Adds 1 to the sequence word, then wakes one sleeper / every sleeper.
    void notify_one();
    void notify_all();
};

}  // namespace vesk::sync::nonpoison::condvar

namespace vesk::sync::poison::condvar {

// The poisoning family's condition variable: the same word, the same
// notify code.
struct Condvar {
    ::vesk::sys::sync::condvar::futex::Condvar inner;

    constexpr Condvar() = default;
    void notify_one();
    void notify_all();
};

}  // namespace vesk::sync::poison::condvar

// "Condvar { .. }".
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sync::nonpoison::condvar::Condvar);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sync::poison::condvar::Condvar);
