#include <vesk/panicking.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <panic_unwind/imp.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/backtrace.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::panicking {

HookSlot HOOK{{}, {nullptr, nullptr}};

namespace {

using ::core::Str;
using ::core::fmt::FormatArgument;
using ::core::fmt::Formatter;
// The runtime's own lines go through the raw standard-error writer (no
// lock, no buffer, no allocation); the write result is ignored.
void print(::core::fmt::Arguments args) { (void)::vesk::sys::stdio::unix::STDERR.write_fmt(args); }

void default_call_once(void*, const PanicHookInfo* info) { default_hook(info); }
void default_call_mut(void*, const PanicHookInfo* info) { default_hook(info); }
void default_call(const void*, const PanicHookInfo* info) { default_hook(info); }

// Drops a boxed hook: destructor, then its block.
void drop_hook(RawHook h) {
    if (h.is_standard()) return;
    ::alloc::boxed::BoxDyn<HookVTable> owned(h.data, h.vtable);
}

[[noreturn]] void panic_modify_while_panicking(const Location* loc) {
    ::core::panicking::panic("cannot modify the panic hook from a panicking thread", loc);
}

// Shared side of the hook lock, released on every way out.
struct ReadGuard {
    ReadGuard() { HOOK.lock.read(); }
    ~ReadGuard() { HOOK.lock.read_unlock(); }
};

// `{}` over a payload's own fmt.
bool payload_fmt(const void* value, Formatter& f) {
    const PanicPayload* p = static_cast<const PanicPayload*>(value);
    return p->vtable->fmt(p->data, f);
}

}  // namespace

const HookVTable DEFAULT_HOOK_VTABLE{nullptr, 0, 1, &default_call_once, &default_call_mut, &default_call};

void set_hook(RawHook hook, const Location* loc) {
    if (panicking()) {
        // The new hook is dropped while the panic unwinds, in a frame that
        // may not unwind: a hook destructor that panics there aborts.
        struct DropHook {
            RawHook h;
            ~DropHook() {
                ::core::panicking::trampoline::do_call_nounwind(
                    [](void* p) { drop_hook(*static_cast<RawHook*>(p)); }, &h);
            }
        } d{hook};
        panic_modify_while_panicking(loc);
    }
    HOOK.lock.write();
    RawHook old = HOOK.hook;
    HOOK.hook = hook;
    HOOK.lock.write_unlock();
    // A hook's destructor never runs under the lock.
    drop_hook(old);
}

RawHook take_hook(const Location* loc) {
    if (panicking()) panic_modify_while_panicking(loc);
    HOOK.lock.write();
    RawHook old = HOOK.hook;
    HOOK.hook = RawHook{nullptr, nullptr};
    HOOK.lock.write_unlock();
    if (old.is_standard()) return RawHook{reinterpret_cast<void*>(1), &DEFAULT_HOOK_VTABLE};
    return old;
}

void panic_with_hook(PanicPayload payload, const Location* location, bool can_unwind, bool force_no_backtrace) {
    using panic_count::PanicAbortReason;
    PanicAbortReason reason = panic_count::increase(true);
    if (reason == PanicAbortReason::AbortBitSet) {
        // A forked child must not run hooks or unwind into its parent's
        // state.
        print(::core::fmt::format_args<"aborting due to panic at {}:{}:{}:\n{}\n">(
            location->file, location->line, location->col, FormatArgument{&payload, &payload_fmt}));
        ::vesk::process::abort();
    }
    if (reason == PanicAbortReason::PanicInsideHook) {
        ::core::option::Option<Str> text = payload.vtable->as_str(payload.data);
        print(::core::fmt::format_args<"panicked at {}:{}:{}:\n{}\nthread panicked while processing panic. aborting.\n">(
            location->file, location->line, location->col, text.is_some() ? text.value() : Str()));
        ::vesk::process::abort();
    }
    {
        ReadGuard g;
        PanicHookInfo info{payload.vtable->get(payload.data), location, can_unwind, force_no_backtrace};
        RawHook h = HOOK.hook;
        if (h.is_standard()) default_hook(&info);
        else h.vtable->call(h.data, &info);
    }
    panic_count::finished_panic_hook();
    if (!can_unwind) {
        print(::core::fmt::format_args<"thread caused non-unwinding panic. aborting.\n">());
        ::vesk::process::abort();
    }
    __kelmc::kelm_panic(payload);
}

void begin_panic(Str text, const Location* loc) {
    ::vesk::sys::backtrace::__kelm_end_short_backtrace([text, loc] {
        begin_panic_::Payload p{::core::option::Option<Str>(text)};
        panic_with_hook(PanicPayload{&p, &begin_panic_::Payload::VTABLE}, loc, true, false);
    });
}

namespace {
[[noreturn]] void empty_panic(const u8* text, usize len) { begin_panic(Str(text, len), KELM_HERE()); }
}  // namespace

const EmptyPanicFn EMPTY_PANIC = &empty_panic;

void resume_unwind(RawBoxAny payload) {
    // No hook runs and no abort check is made. The catch that stops this
    // exception lowers both counts once, so both are raised here whatever
    // the abort bit says (raising only one would let that catch wrap the
    // other below zero), except inside the hook, whose panic is already
    // counted.
    panic_count::increase_for_resume();
    struct Rewrap {
        resume_unwind_::RewrapBox box;
        // Dropped while the exception passes: by then take_box has left an
        // empty unit box behind.
        ~Rewrap() { resume_unwind_::RewrapBox::VTABLE.drop(&box); }
    } r{{payload}};
    __kelmc::kelm_panic(PanicPayload{&r.box, &resume_unwind_::RewrapBox::VTABLE});
}

}  // namespace vesk::panicking

namespace vesk::panicking::catch_unwind {

RawBoxAny cleanup(void* exception) {
    RawBoxAny payload = __kelmc::__kelm_panic_cleanup(exception);
    panic_count::decrease();
    return payload;
}

}  // namespace vesk::panicking::catch_unwind

namespace __kelmc {

void kelm_begin_unwind(const ::core::panic::panic_info::PanicInfo* info) {
    using namespace ::vesk::panicking;
    ::vesk::sys::backtrace::__kelm_end_short_backtrace([info] {
        const ::core::fmt::Arguments* msg = info->message;
        if (msg->args & 1) {
            // The no-placeholder form: the text itself, nothing allocated
            // until take_box.
            panic_handler::StaticStrPayload p{::core::Str(msg->template_, msg->args >> 1)};
            panic_with_hook(PanicPayload{&p, &panic_handler::StaticStrPayload::VTABLE}, info->location,
                            info->can_unwind, info->force_no_backtrace);
        }
        panic_handler::FormatStringPayload p{msg, ::core::option::None};
        panic_with_hook(PanicPayload{&p, &panic_handler::FormatStringPayload::VTABLE}, info->location,
                        info->can_unwind, info->force_no_backtrace);
    });
}

void kelm_panic(::vesk::panicking::PanicPayload payload) {
    u32 code = __kelm_start_panic(payload);
    ::vesk::sys::pal::unix::fatal(::core::fmt::format_args<"failed to initiate panic, error {}">(code));
}

}  // namespace __kelmc
