// Scoped threads' bookkeeping: a scope counts its running threads and
// remembers whether one of them panicked; the last one to finish wakes the
// thread that owns the scope. The scope's spawn and wait loops are the
// program's generic code: the owner parks until the count reads 0.
#pragma once

#include <atomic>

#include <alloc/sync.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <vesk/thread/thread.hpp>

namespace vesk::thread::scoped {

struct ScopeData {
    ::vesk::thread::thread::Thread main_thread;
    mutable std::atomic<usize> num_running_threads;
    mutable std::atomic<bool> a_thread_panicked;

    explicit ScopeData(::vesk::thread::thread::Thread owner)
        : main_thread(static_cast<::vesk::thread::thread::Thread&&>(owner)), num_running_threads(0),
          a_thread_panicked(false) {}

    // One more running thread. More than isize::MAX panics "too many
    // running threads in thread scope" with the count restored.
    void increment_num_running_threads(const ::core::panic::location::Location* loc = KELM_HERE()) const;
    // One thread fewer; the last one wakes main_thread.
    void decrement_num_running_threads(bool panicked) const;
    [[noreturn]] void overflow(const ::core::panic::location::Location* loc = KELM_HERE()) const;
};

struct Scope {
    ::alloc::sync::Arc<ScopeData> data;
};

}  // namespace vesk::thread::scoped

// Scope { num_running_threads: .., a_thread_panicked: .., main_thread: .., .. }
KELM_FMT_FORM(core::fmt::Debug, ::vesk::thread::scoped::Scope);
