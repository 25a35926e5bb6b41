// The per-thread fallback list of thread-local destructors, used when the
// C library offers no thread-exit registration of its own. It is run by the
// key destructor (guard::key::enable_::run), newest entry first.
#pragma once

#include <core/primitive.hpp>

namespace vesk::sys::thread_local_::destructors::list {

using Dtor = void (*)(void*);

// Appends (data, dtor) to this thread's list and arms the key destructor.
// The buffer comes from the C allocator, never a program-supplied one.
void register_fallback(void* data, Dtor dtor);

// Runs and removes every entry, newest first, including entries that the
// running destructors add; then frees the buffer.
void run_fallback();

}  // namespace vesk::sys::thread_local_::destructors::list
