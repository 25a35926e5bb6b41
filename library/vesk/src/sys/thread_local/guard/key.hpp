// The pthread key whose destructor runs at the exit of every thread that
// armed it: it runs the fallback destructor list and releases the thread's
// registered current-thread record.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::sys::thread_local_::guard::key {

// The key plus nothing: 0 means no key exists yet, so key number 0 is never
// stored. Created once by compare-and-swap; read with acquire.
extern std::atomic<usize> TLS_DTOR_KEY;

// Makes sure this thread's exit runs `run`: creates the key on first use
// and gives it a non-null value on this thread.
void enable();

namespace enable_ {
// The key destructor (its argument is ignored). Must not unwind.
void run(void* value);
}  // namespace enable_

}  // namespace vesk::sys::thread_local_::guard::key
