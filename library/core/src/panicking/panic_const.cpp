// The fixed-text failures of compiled arithmetic, coroutines and the
// integer methods: each passes its constant text in the no-placeholder form
// with the caller's location, and may unwind.
#include <core/panicking.hpp>

// The text must be a string literal: the panic overload chosen here takes a char array, deduces
// its size N and passes N - 1 to drop the NUL. "attempt to divide by zero" has N = 26 and is
// reported with length 25. A plain char pointer would match no overload. The body needs no return,
// as panic never comes back. Names are fully qualified because the macro expands in two different
// namespaces.
#define KELM_PANIC_CONST_DEF(name, text) \
    void name(const ::core::panic::location::Location* loc) { ::core::panicking::panic(text, loc); }

namespace core::panicking::panic_const {
// Each name must match a declaration in panicking.hpp, which is where [[noreturn]] and the cold
// attribute come from; a new failure therefore needs a line in both files. Overflow and zero
// divisors have separate entries for division and remainder: the signed minimum divided by -1
// overflows, although its divisor is not zero.
KELM_PANIC_CONST_DEF(panic_const_add_overflow, "attempt to add with overflow")
KELM_PANIC_CONST_DEF(panic_const_sub_overflow, "attempt to subtract with overflow")
KELM_PANIC_CONST_DEF(panic_const_mul_overflow, "attempt to multiply with overflow")
KELM_PANIC_CONST_DEF(panic_const_div_overflow, "attempt to divide with overflow")
KELM_PANIC_CONST_DEF(panic_const_rem_overflow, "attempt to calculate the remainder with overflow")
KELM_PANIC_CONST_DEF(panic_const_neg_overflow, "attempt to negate with overflow")
KELM_PANIC_CONST_DEF(panic_const_shl_overflow, "attempt to shift left with overflow")
KELM_PANIC_CONST_DEF(panic_const_shr_overflow, "attempt to shift right with overflow")
KELM_PANIC_CONST_DEF(panic_const_div_by_zero, "attempt to divide by zero")
KELM_PANIC_CONST_DEF(panic_const_rem_by_zero, "attempt to calculate the remainder with a divisor of zero")
KELM_PANIC_CONST_DEF(panic_const_coroutine_resumed, "coroutine resumed after completion")
KELM_PANIC_CONST_DEF(panic_const_coroutine_resumed_panic, "coroutine resumed after panicking")
KELM_PANIC_CONST_DEF(panic_const_coroutine_resumed_drop, "coroutine resumed after async drop")
KELM_PANIC_CONST_DEF(panic_const_async_fn_resumed, "`async fn` resumed after completion")
KELM_PANIC_CONST_DEF(panic_const_async_fn_resumed_panic, "`async fn` resumed after panicking")
KELM_PANIC_CONST_DEF(panic_const_async_fn_resumed_drop, "`async fn` resumed after async drop")
KELM_PANIC_CONST_DEF(panic_const_async_gen_fn_resumed, "`async gen fn` resumed after completion")
KELM_PANIC_CONST_DEF(panic_const_async_gen_fn_resumed_panic, "`async gen fn` resumed after panicking")
KELM_PANIC_CONST_DEF(panic_const_async_gen_fn_resumed_drop, "`async gen fn` resumed after async drop")
KELM_PANIC_CONST_DEF(panic_const_gen_fn_none, "`gen fn` should just keep returning `None` after completion")
KELM_PANIC_CONST_DEF(panic_const_gen_fn_none_panic, "`gen fn` should just keep returning `None` after panicking")
KELM_PANIC_CONST_DEF(panic_const_gen_fn_none_drop, "`gen fn` resumed after async drop")
}  // namespace core::panicking::panic_const

namespace core::num::imp::overflow_panic {
// These are functions of their own with the same texts as the first eight above, so a changed
// wording has to be changed in both lists to keep them equal. Only cast_integer has no counterpart
// there.
KELM_PANIC_CONST_DEF(add, "attempt to add with overflow")
KELM_PANIC_CONST_DEF(sub, "attempt to subtract with overflow")
KELM_PANIC_CONST_DEF(mul, "attempt to multiply with overflow")
KELM_PANIC_CONST_DEF(div, "attempt to divide with overflow")
KELM_PANIC_CONST_DEF(rem, "attempt to calculate the remainder with overflow")
KELM_PANIC_CONST_DEF(neg, "attempt to negate with overflow")
KELM_PANIC_CONST_DEF(shl, "attempt to shift left with overflow")
KELM_PANIC_CONST_DEF(shr, "attempt to shift right with overflow")
KELM_PANIC_CONST_DEF(cast_integer, "attempt to cast integer with overflow")
}  // namespace core::num::imp::overflow_panic
