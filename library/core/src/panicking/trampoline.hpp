// Catch points of panics: two small assembly trampolines per architecture
// (trampoline_<arch>.S) whose unwind information names kelm_eh_personality
// with a hand-written one-entry LSDA. They are architecture code with no
// operating-system part, so the freestanding layer holds them.
#pragma once

#include <core/primitive.hpp>

namespace core::panicking::trampoline {

// Calls fn(data). Returns 0 when fn returns. When an exception unwinds out
// of fn, the trampoline's catch-all landing pad calls
// catch_fn(data, exception object) and the trampoline returns 1. catch_fn
// must not unwind.
int do_try(void (*fn)(void* data), void* data, void (*catch_fn)(void* data, void* exception));

// Calls fn(data) in a frame that may not unwind: its LSDA entry carries a
// negative filter, so a panic's search phase stops there and the landing
// pad calls core::panicking::panic_cannot_unwind (a forced unwind passes).
void do_call_nounwind(void (*fn)(void* data), void* data);

}  // namespace core::panicking::trampoline
