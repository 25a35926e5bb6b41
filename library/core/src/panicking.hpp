// The panic entry points: every broken precondition of the library and of
// compiled programs ends in one of these cold, never-returning functions.
//
// Each builds its message as a `core::fmt::Arguments`, pairs it with a
// source location and calls the panic handler `__kelmc::kelm_begin_unwind`.
// They differ only in the message, in whether the panic may unwind and in
// whether it forbids a backtrace. The two roots are `panic_fmt` (unwinding)
// and `panic_nounwind_fmt` (aborting after the report); every other entry
// ends in one of them.
//
// Texts are passed as (pointer, byte length) and are not NUL-terminated.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/panic/panic_info.hpp>
#include <core/primitive.hpp>

namespace __kelmc {
// The panic handler (defined by the panic runtime). Never returns: it
// either unwinds to a catch point or aborts the process.
[[noreturn]] void kelm_begin_unwind(const ::core::panic::panic_info::PanicInfo* info);
}  // namespace __kelmc

namespace core::panicking {

using ::core::panic::location::Location;

// `&dyn core::fmt::Debug`: a borrowed value with its Debug dispatch table
// laid out [drop, size, align, fmt].
struct DebugVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    ::core::fmt::FormatFn fmt;
};
static_assert(sizeof(DebugVTable) == 32);

struct DebugObject {
    const void* data;
    const DebugVTable* vtable;
};
static_assert(sizeof(DebugObject) == 16);

template <class T>
struct DebugTable {
    static constexpr DebugVTable vtable{nullptr, sizeof(T), alignof(T), &::core::fmt::Debug<T>::fmt};
};

template <class T>
KELM_INLINE DebugObject debug_object(const T& value) {
    return DebugObject{__builtin_addressof(value), &DebugTable<T>::vtable};
}

// ---------------------------------------------------------------- roots

// PanicInfo {msg, loc, can_unwind = true, force_no_backtrace = false}.
[[noreturn]] KELM_COLD void panic_fmt(::core::fmt::Arguments msg, const Location* loc);

// PanicInfo {msg, loc, can_unwind = false, force_no_backtrace}.
[[noreturn]] KELM_COLD void panic_nounwind_fmt(::core::fmt::Arguments msg, bool force_no_backtrace,
                                               const Location* loc);

// ---------------------------------------------------------------- unwinding

// The text as the message.
[[noreturn]] KELM_COLD void panic(const u8* text, usize len, const Location* loc);
template <usize N>
[[noreturn]] KELM_INLINE void panic(const char (&text)[N], const Location* loc) {
    panic(reinterpret_cast<const u8*>(text), N - 1, loc);
}

// "{}" over the text of a no-placeholder request, at a location of its own.
[[noreturn]] KELM_COLD void const_panic_fmt(::core::fmt::Arguments msg);

// "index out of bounds: the len is {len} but the index is {index}".
[[noreturn]] KELM_COLD void panic_bounds_check(usize index, usize len, const Location* loc);

enum class AssertionKind : u8 { Equal = 0, NotEqual = 1, Matches = 2 };

// "assertion `left {op} right` failed[: {message}]\n  left: {left:?}\n right: {right:?}".
[[noreturn]] KELM_COLD void assert_failed_inner(AssertionKind kind, DebugObject left, DebugObject right,
                                                ::core::option::Option<::core::fmt::Arguments> message,
                                                const Location* loc);

// One instance per operand type pair; only turns the operands into Debug
// objects.
template <class L, class R>
[[noreturn]] KELM_COLD void assert_failed(AssertionKind kind, const L& left, const R& right,
                                          ::core::option::Option<::core::fmt::Arguments> message,
                                          const Location* loc) {
    assert_failed_inner(kind, debug_object(left), debug_object(right), static_cast<decltype(message)&&>(message),
                        loc);
}

namespace assert_matches_failed {
// The right-hand operand of a `Matches` failure: its Debug form is the
// pattern's text verbatim.
struct Pattern {
    Str text;
};
}  // namespace assert_matches_failed

// ---------------------------------------------------------------- non-unwinding

// The text as the message, at a location of its own; may show a backtrace.
[[noreturn]] KELM_COLD void panic_nounwind(const u8* text, usize len);
template <usize N>
[[noreturn]] KELM_INLINE void panic_nounwind(const char (&text)[N]) {
    panic_nounwind(reinterpret_cast<const u8*>(text), N - 1);
}
// The same, forbidding the backtrace.
[[noreturn]] KELM_COLD void panic_nounwind_nobacktrace(const u8* text, usize len);
template <usize N>
[[noreturn]] KELM_INLINE void panic_nounwind_nobacktrace(const char (&text)[N]) {
    panic_nounwind_nobacktrace(reinterpret_cast<const u8*>(text), N - 1);
}
// "panic in a function that cannot unwind".
[[noreturn]] KELM_COLD void panic_cannot_unwind();
// "panic in a destructor during cleanup" (no backtrace).
[[noreturn]] KELM_COLD void panic_in_cleanup();
// "null pointer dereference occurred".
[[noreturn]] KELM_COLD void panic_null_pointer_dereference(const Location* loc);
// "misaligned pointer dereference: address must be a multiple of {:#x} but is {:#x}".
[[noreturn]] KELM_COLD void panic_misaligned_pointer_dereference(usize required, usize found,
                                                                 const Location* loc);
// "trying to construct an enum from an invalid value {:#x}".
[[noreturn]] KELM_COLD void panic_invalid_enum_construction(u128 value, const Location* loc);

}  // namespace core::panicking

// The fixed-text arithmetic and coroutine failures (caller's location).
namespace core::panicking::panic_const {
#define KELM_PANIC_CONST(name) [[noreturn]] KELM_COLD void name(const ::core::panic::location::Location* loc)
KELM_PANIC_CONST(panic_const_add_overflow);
KELM_PANIC_CONST(panic_const_sub_overflow);
KELM_PANIC_CONST(panic_const_mul_overflow);
KELM_PANIC_CONST(panic_const_div_overflow);
KELM_PANIC_CONST(panic_const_rem_overflow);
KELM_PANIC_CONST(panic_const_neg_overflow);
KELM_PANIC_CONST(panic_const_shl_overflow);
KELM_PANIC_CONST(panic_const_shr_overflow);
KELM_PANIC_CONST(panic_const_div_by_zero);
KELM_PANIC_CONST(panic_const_rem_by_zero);
KELM_PANIC_CONST(panic_const_coroutine_resumed);
KELM_PANIC_CONST(panic_const_coroutine_resumed_panic);
KELM_PANIC_CONST(panic_const_coroutine_resumed_drop);
KELM_PANIC_CONST(panic_const_async_fn_resumed);
KELM_PANIC_CONST(panic_const_async_fn_resumed_panic);
KELM_PANIC_CONST(panic_const_async_fn_resumed_drop);
KELM_PANIC_CONST(panic_const_async_gen_fn_resumed);
KELM_PANIC_CONST(panic_const_async_gen_fn_resumed_panic);
KELM_PANIC_CONST(panic_const_async_gen_fn_resumed_drop);
KELM_PANIC_CONST(panic_const_gen_fn_none);
KELM_PANIC_CONST(panic_const_gen_fn_none_panic);
KELM_PANIC_CONST(panic_const_gen_fn_none_drop);
}  // namespace core::panicking::panic_const

// The overflow failures of the integer methods (same texts as above).
namespace core::num::imp::overflow_panic {
KELM_PANIC_CONST(add);
KELM_PANIC_CONST(sub);
KELM_PANIC_CONST(mul);
KELM_PANIC_CONST(div);
KELM_PANIC_CONST(rem);
KELM_PANIC_CONST(neg);
KELM_PANIC_CONST(shl);
KELM_PANIC_CONST(shr);
KELM_PANIC_CONST(cast_integer);
#undef KELM_PANIC_CONST
}  // namespace core::num::imp::overflow_panic

// The unwrap and expect failures of optional and result values.
namespace core::option {
// "called `Option::unwrap()` on a `None` value".
[[noreturn]] KELM_COLD void unwrap_failed(const ::core::panic::location::Location* loc);
// "{}" over the caller's text.
[[noreturn]] KELM_COLD void expect_failed(const u8* text, usize len, const ::core::panic::location::Location* loc);
}  // namespace core::option

namespace core::result {
// "{text}: {error:?}".
[[noreturn]] KELM_COLD void unwrap_failed(const u8* text, usize len, ::core::panicking::DebugObject error,
                                          const ::core::panic::location::Location* loc);
}  // namespace core::result

// `<&dyn Debug as Debug>::fmt` (the object's own fmt with the same
// formatter) and the verbatim pattern text.
KELM_FMT_FORM(core::fmt::Debug, ::core::panicking::DebugObject);
KELM_FMT_FORM(core::fmt::Debug, ::core::panicking::assert_matches_failed::Pattern);
