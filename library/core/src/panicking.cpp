/*
 * Turns each failure into a message and a location and hands both to the panic handler, from which
 * control does not come back here. The entry points build an Arguments, then go through panic_fmt
 * or panic_nounwind_fmt, which settle whether the handler may unwind. Message, operands and
 * PanicInfo are passed down by pointer into live stack frames, so nothing may hold on to them once
 * the panic has unwound. The formatters at the end print assertion operands.
 */
#include <core/panicking.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <core/panicking/trampoline.hpp>

namespace core::panicking {

using ::core::fmt::static_text;

// The handler gets the address of this function's own parameter, which holds because the call
// never returns and the frame stays in place during the report.
void panic_fmt(::core::fmt::Arguments msg, const Location* loc) {
    ::core::panic::panic_info::PanicInfo info{&msg, loc, true, false};
    __kelmc::kelm_begin_unwind(&info);
}

// The handler aborts after reporting a PanicInfo with can_unwind false;
// should it unwind anyway, the no-unwind frame stops the unwinding and
// panic_cannot_unwind runs instead.
void panic_nounwind_fmt(::core::fmt::Arguments msg, bool force_no_backtrace, const Location* loc) {
    ::core::panic::panic_info::PanicInfo info{&msg, loc, false, force_no_backtrace};
    ::core::panicking::trampoline::do_call_nounwind(
        [](void* p) { __kelmc::kelm_begin_unwind(static_cast<const ::core::panic::panic_info::PanicInfo*>(p)); },
        &info);
    // do_call_nounwind is declared as an ordinary returning function, so this states what the
    // callback ensures; without it a [[noreturn]] function would seem to run off its end.
    __builtin_unreachable();
}

void panic(const u8* text, usize len, const Location* loc) { panic_fmt(static_text(text, len), loc); }

// With no location parameter, the report names this line, also for panic_cannot_unwind, which
// comes through here.
void panic_nounwind(const u8* text, usize len) { panic_nounwind_fmt(static_text(text, len), false, KELM_HERE()); }

void panic_nounwind_nobacktrace(const u8* text, usize len) {
    panic_nounwind_fmt(static_text(text, len), true, KELM_HERE());
}

void panic_cannot_unwind() {
    panic_nounwind("panic in a function that cannot unwind");
}

void panic_in_cleanup() {
    panic_nounwind_nobacktrace("panic in a destructor during cleanup");
}

void panic_null_pointer_dereference(const Location* loc) {
    panic_nounwind_fmt(static_text("null pointer dereference occurred"), false, loc);
}

}  // namespace core::panicking

// ---------------------------------------------------------------- formatted messages

namespace core::panicking {

namespace {

// The texts of AssertionKind, two parallel tables indexed by the kind.
constexpr const char* const ASSERTION_KIND_TEXT[] = {"==", "!=", "matches"};
// Byte lengths without the NUL, in the order of AssertionKind; a new kind needs an entry in both
// tables, because assert_failed_inner indexes them with the raw value.
constexpr usize ASSERTION_KIND_LEN[] = {2, 2, 7};

}  // namespace

void const_panic_fmt(::core::fmt::Arguments msg) {
    // Callers pass the no-placeholder form; any other request would make
    // its argument pointer a bogus length, so it is shown as a request.
    if (!(msg.args & 1)) panic_fmt(::core::fmt::format_args<"{}">(msg), KELM_HERE());
    // A 5-byte text arrives with args 11: the set low bit marks the no-placeholder form and 11 >>
    // 1 gives the length 5.
    Str text(msg.template_, msg.args >> 1);
    panic_fmt(::core::fmt::format_args<"{}">(text), KELM_HERE());
}

void panic_bounds_check(usize index, usize len, const Location* loc) {
    // The length goes first to match the text, the reverse of the parameter order: index 5 with
    // len 3 reads "the len is 3 but the index is 5".
    panic_fmt(::core::fmt::format_args<"index out of bounds: the len is {} but the index is {}">(len, index), loc);
}

void assert_failed_inner(AssertionKind kind, DebugObject left, DebugObject right,
                         ::core::option::Option<::core::fmt::Arguments> message, const Location* loc) {
    u8 k = static_cast<u8>(kind);
    Str op(ASSERTION_KIND_TEXT[k], ASSERTION_KIND_LEN[k]);
    if (message) {
        panic_fmt(::core::fmt::format_args<"assertion `left {} right` failed: {}\n  left: {:?}\n right: {:?}">(
                      op, *message, left, right),
                  loc);
    }
    // Reached only without a message, since panic_fmt above does not return.
    panic_fmt(::core::fmt::format_args<"assertion `left {} right` failed\n  left: {:?}\n right: {:?}">(op, left, right),
              loc);
}

void panic_misaligned_pointer_dereference(usize required, usize found, const Location* loc) {
    panic_nounwind_fmt(
        ::core::fmt::format_args<"misaligned pointer dereference: address must be a multiple of {:#x} but is {:#x}">(
            required, found),
        false, loc);
}

void panic_invalid_enum_construction(u128 value, const Location* loc) {
    panic_nounwind_fmt(::core::fmt::format_args<"trying to construct an enum from an invalid value {:#x}">(value),
                       false, loc);
}

}  // namespace core::panicking

namespace core::fmt {

bool Debug<::core::panicking::DebugObject>::fmt(const void* value, Formatter& f) {
    auto obj = static_cast<const ::core::panicking::DebugObject*>(value);
    return obj->vtable->fmt(obj->data, f);
}

bool Debug<::core::panicking::assert_matches_failed::Pattern>::fmt(const void* value, Formatter& f) {
    return f.write_str(static_cast<const ::core::panicking::assert_matches_failed::Pattern*>(value)->text);
}

}  // namespace core::fmt
