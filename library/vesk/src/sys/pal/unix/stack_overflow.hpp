// Stack-overflow detection: each thread gets an alternate signal stack and
// a record of its guard range; the SIGSEGV/SIGBUS handler turns a fault in
// the guard range into a report naming the thread and an abort, and leaves
// every other fault to the default action.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::sys::pal::unix::stack_overflow {

// Set (release) when start-up installs the handler for SIGSEGV or SIGBUS;
// alternate stacks are made only while it is set.
extern std::atomic<bool> ALTSTACK_NEEDED;

// The start-up thread's alternate stack (null when none was made).
extern void* STARTUP_ALTSTACK;

// Owns a thread's alternate stack; dropping it runs drop_handler.
struct Handler {
    void* data;  // null: none
    ~Handler();
};

namespace imp {

// The alternate stack size: max(getauxval(AT_MINSIGSTKSZ), 0x4000).
usize sigstack_size();

// For a spawned thread (not main_thread) records its guard range first.
// Then, unless the thread already has an alternate stack, maps one (with a
// guard page below it) and installs it. Returns its usable start, or null
// when none was made. Mapping failures panic.
void* make_handler(bool main_thread);

// Disables and unmaps the stack made by make_handler (when not null), then
// removes the calling thread's record.
void drop_handler(void* data);

// The SA_SIGINFO handler for SIGSEGV and SIGBUS (siginfo_t*, ucontext_t*).
void signal_handler(int signum, void* info, void* context);

// Start-up: records the start-up thread's guard range and installs the
// handler for SIGSEGV and SIGBUS where their disposition is the default.
// Needs the cached page size.
void init();

// Cleanup: releases the start-up thread's alternate stack when called on
// that thread; on any other thread it leaves it (still installed there)
// to the end of the process.
void cleanup();

}  // namespace imp

}  // namespace vesk::sys::pal::unix::stack_overflow

#pragma pop_macro("unix")
