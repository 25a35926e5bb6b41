/*
 * Builds wait records and defines the per-thread cache slot; new_ leaves that slot alone and
 * returns a fresh record.
 */
#include <vesk/sync/mpmc/context.hpp>

#include <vesk/sync/mpmc/waker.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::sync::mpmc::context {

__thread ::vesk::sys::thread_local_::native::eager::EagerSlot<::core::option::Option<Context>> Context::with_::CONTEXT;

Context Context::new_() {
    ::vesk::thread::thread::Thread me = ::vesk::thread::current::current_or_unnamed();
    // The identity belongs to the calling thread, so new_ must run on the thread that will wait.
    return Context{::alloc::sync::Arc<Inner>::new_(static_cast<::vesk::thread::thread::Thread&&>(me), usize{0},
                                                   nullptr, ::vesk::sync::mpmc::waker::current_thread_id())};
}

}  // namespace vesk::sync::mpmc::context
