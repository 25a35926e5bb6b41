// The exception object that carries a panic through the platform unwinder,
// and the raise and catch halves of an unwinding panic.
#pragma once

#include <unwind.h>

#include <core/primitive.hpp>
#include <vesk/panicking/payload.hpp>

namespace panic_unwind::imp {

using ::vesk::panicking::RawBoxAny;

// "DOV\0KELM" in memory order, read as one native little-endian word.
inline constexpr u64 PANIC_EXCEPTION_CLASS = 0x4D4C454B00564F44ull;

// The first four fields are the unwinder's exception header; 8-byte
// aligned, allocated through the allocation entry points.
struct Exception {
    u64 class_;
    void (*cleanup)(_Unwind_Reason_Code, _Unwind_Exception*);
    u64 private_1;
    u64 private_2;
    // The address of EXCEPTION_OWNER_TAG of the runtime copy that raised
    // it: a panic of another copy has another address.
    const u8* owner_tag;
    RawBoxAny payload;
};
static_assert(sizeof(Exception) == 56 && alignof(Exception) == 8);
static_assert(__builtin_offsetof(Exception, owner_tag) == 32 && __builtin_offsetof(Exception, payload) == 40);

extern const u8 EXCEPTION_OWNER_TAG;

}  // namespace panic_unwind::imp

namespace panic_unwind::imp::panic {
// Called by the unwinder when foreign code deletes a panic exception:
// frees the payload and the object, then "Kelm panics must be rethrown".
void exception_cleanup(_Unwind_Reason_Code reason, _Unwind_Exception* exception);
}  // namespace panic_unwind::imp::panic

namespace __kelmc {

// Boxes the payload (take_box), allocates and fills the exception and
// raises it. Returns only when the raise failed: 3 when a personality
// routine failed the search phase, 5 (end of stack) otherwise.
u32 __kelm_start_panic(::vesk::panicking::PanicPayload payload);

// The catch half: turns a caught exception back into its payload box and
// frees the object. A foreign exception is deleted and a panic of another
// runtime copy left alone; both then abort.
::vesk::panicking::RawBoxAny __kelm_panic_cleanup(void* exception);

// "fatal runtime error: Kelm panics must be rethrown, aborting".
[[noreturn]] void __kelm_drop_panic();
// "fatal runtime error: Kelm cannot catch foreign exceptions, aborting".
[[noreturn]] void __kelm_foreign_exception();

}  // namespace __kelmc
