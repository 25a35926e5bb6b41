// `vesk::sync::mpmc::context::Context`: the per-thread wait record of
// channel operations, a shared block holding the waiting thread's handle,
// the selected operation, the rendezvous packet and the thread identity.
//
// Block layout (shared-pointer block): strong, weak, then thread (the
// Thread handle), select (usize, 0 = waiting), packet (pointer, null at
// first), thread_id (the address of the thread's waker::DUMMY).
#pragma once

#include <atomic>

#include <alloc/sync.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/thread_local/native/eager.hpp>
#include <vesk/thread/thread.hpp>

namespace vesk::sync::mpmc::context {

struct Inner {
    ::vesk::thread::thread::Thread thread;
    std::atomic<usize> select;
    std::atomic<void*> packet;
    usize thread_id;
};
static_assert(sizeof(Inner) == 32);

struct Context {
    ::alloc::sync::Arc<Inner> inner;

    // A record for the calling thread (allocates once).
    static Context new_();

    const Inner& get() const { return *inner; }

    // The thread-local of compiled channel code's `with`: the thread's
    // cached record; all-zero bytes are None.
    struct with_ {
        static __thread ::vesk::sys::thread_local_::native::eager::EagerSlot<::core::option::Option<Context>> CONTEXT;
    };
};
static_assert(sizeof(Context) == 8);

}  // namespace vesk::sync::mpmc::context
