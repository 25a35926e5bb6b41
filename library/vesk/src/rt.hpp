// Program start-up and the one-time runtime cleanup.
#pragma once

#include <core/primitive.hpp>

namespace vesk::rt {

// Dispatch table of the main closure, a borrowed `Fn() -> i32` interface
// object: [destructor, size, alignment, call_once, call_mut, call].
struct MainVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    i32 (*call_once)(void* self);
    i32 (*call_mut)(void* self);
    i32 (*call)(const void* self);
};
static_assert(sizeof(MainVTable) == 48);

// SIGPIPE disposition chosen by the program (the `sigpipe` byte).
enum class SigpipePolicy : u8 { RuntimeDefault = 0, Inherit = 1, Ignore = 2, Terminate = 3 };

// Called by the program's generated main. Prepares the process, runs main
// once through `call`, runs the cleanup and claims the right to exit.
// Returns main's result sign-extended, or 101 when main panicked.
isize lang_start_internal(const void* main_data, const MainVTable* main_vtable, isize argc,
                          const u8* const* argv, u8 sigpipe);

// Runs the one-time cleanup unless it already ran.
void cleanup();

// "fatal runtime error: initialization or cleanup bug, aborting", then abort.
[[noreturn]] void handle_rt_panic();

// Id of the thread that ran start-up; 0 before start-up.
extern u64 STARTUP_THREAD_ID;

}  // namespace vesk::rt
