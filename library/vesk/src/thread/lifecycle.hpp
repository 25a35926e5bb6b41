// The start record that a spawning thread hands to the thread it creates.
//
// The spawning front end (builder defaults, result packet, join handle) is
// generic code compiled into programs: it makes the new thread's record,
// collects the spawn hooks, boxes a ThreadInit and passes it to
// vesk::sys::thread::unix::Thread::new_, which gives it to the new thread.
#pragma once

#include <core/primitive.hpp>
#include <vesk/thread/thread.hpp>

namespace vesk::thread::lifecycle {

// Dispatch table of a boxed closure called once without arguments:
// [destructor, size, alignment, call]. `call` consumes the value; the box's
// memory is released by the caller afterwards.
struct StartVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    void (*call_once)(void* self);
};
static_assert(sizeof(StartVTable) == 32);

struct BoxedStart {
    void* data;
    const StartVTable* vtable;

    // Calls the closure once, then frees its box (nothing for size 0).
    void call_and_free();
    // Drops the closure without calling it, then frees its box.
    void drop_and_free();
};
static_assert(sizeof(BoxedStart) == 16);

// Fields in order: the new thread's record (one strong reference), the
// start closure.
struct ThreadInit {
    ::vesk::thread::thread::Thread handle;
    BoxedStart rust_start;

    // A boxed start record from the allocation entry points.
    static ThreadInit* box_new(::vesk::thread::thread::Thread handle, BoxedStart start);
    // Drops a record that never ran: its closure, its record reference,
    // then its box.
    static void drop_box(ThreadInit* init);
    // Frees the box alone (its fields were moved out or dropped).
    static void free_box(ThreadInit* init);
};
static_assert(sizeof(ThreadInit) == 24);

namespace spawn_unchecked_::closure_0 {
// The generic spawning code's cached default stack size; the library
// itself never reads or writes it.
extern usize MIN;
}  // namespace spawn_unchecked_::closure_0

}  // namespace vesk::thread::lifecycle
