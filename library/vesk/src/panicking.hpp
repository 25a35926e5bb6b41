// The panic runtime: the handler that every panic reaches, the panic hook
// and its lock, raising (and raising again) as an unwinder exception, and
// the catch side that hands the payload back.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/panic/location.hpp>
#include <core/panic/panic_info.hpp>
#include <core/primitive.hpp>
#include <vesk/panic.hpp>
#include <vesk/panicking/panic_count.hpp>
#include <vesk/panicking/payload.hpp>
#include <core/panicking/trampoline.hpp>
#include <vesk/sys/sync/rwlock/futex.hpp>

namespace vesk::panicking {

using ::core::panic::location::Location;
using ::vesk::panic::PanicHookInfo;

// Dispatch table of a hook, a `Fn(&PanicHookInfo)` interface object:
// [drop, size, alignment, call_once, call_mut, call].
struct HookVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    void (*call_once)(void* self, const PanicHookInfo* info);
    void (*call_mut)(void* self, const PanicHookInfo* info);
    void (*call)(const void* self, const PanicHookInfo* info);
};
static_assert(sizeof(HookVTable) == 48);

// A boxed hook. `Hook::Standard` (the built-in default_hook) is the null
// data pointer; anything else is `Hook::Installed`, owned by the slot.
struct RawHook {
    void* data;
    const HookVTable* vtable;
    bool is_standard() const { return data == nullptr; }
};
static_assert(sizeof(RawHook) == 16);

// The hook slot behind its (non-poisoning) reader-writer lock. Panics read
// it under the shared side; set_hook and take_hook write it.
struct HookSlot {
    ::vesk::sys::sync::rwlock::futex::RwLock lock;
    RawHook hook;
};
extern HookSlot HOOK;

// The table of the zero-sized callable that forwards to default_hook.
extern const HookVTable DEFAULT_HOOK_VTABLE;

// Installs `hook` and drops the previous one (outside the lock). Panics
// "cannot modify the panic hook from a panicking thread" at `loc` while the
// thread is panicking (the new hook is dropped while unwinding).
void set_hook(RawHook hook, const Location* loc);
// Restores the default hook and returns the previous one; for the default
// hook itself a box of the default-hook callable.
RawHook take_hook(const Location* loc);

// The built-in report.
void default_hook(const PanicHookInfo* info);

// Counts the panic, runs the hook, then aborts or unwinds.
[[noreturn]] void panic_with_hook(PanicPayload payload, const Location* location, bool can_unwind,
                                  bool force_no_backtrace);

// Panics with a static text at `loc` (payload: the text), through its own
// short-backtrace marker frame.
[[noreturn]] void begin_panic(::core::Str text, const Location* loc);

// The reified begin_panic for static texts, with a location of its own.
using EmptyPanicFn = void (*)(const u8* text, usize len);
extern const EmptyPanicFn EMPTY_PANIC;

// Raises `payload` again without running the hook or checking for aborts.
[[noreturn]] void resume_unwind(RawBoxAny payload);

}  // namespace vesk::panicking

namespace vesk::panicking::catch_unwind {

// The end of every catch: the exception's payload, with the counts lowered.
RawBoxAny cleanup(void* exception);

// Runs f() under the catch trampoline. Returns false when it returned;
// true when a panic escaped it, with the panic's payload in *payload (the
// caller owns it) and the counts lowered.
template <class F>
bool try_(F& f, RawBoxAny* payload) {
    struct Data {
        F* f;
        RawBoxAny* payload;
        static void call(void* d) { (*static_cast<Data*>(d)->f)(); }
        static void on_catch(void* d, void* exception) { *static_cast<Data*>(d)->payload = cleanup(exception); }
    } d{&f, payload};
    return ::core::panicking::trampoline::do_try(&Data::call, &d, &Data::on_catch) != 0;
}

}  // namespace vesk::panicking::catch_unwind

namespace __kelmc {
// The panic handler that core's entry points call.
[[noreturn]] void kelm_begin_unwind(const ::core::panic::panic_info::PanicInfo* info);
// Raises the payload; aborts with "failed to initiate panic" when the
// unwinder refuses.
[[noreturn]] void kelm_panic(::vesk::panicking::PanicPayload payload);
}  // namespace __kelmc
