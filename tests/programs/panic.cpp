// Panics as a compiled program meets them: reports, hooks, aborts, catches
// and foreign exceptions.
//   panic ACTION
// Each ACTION is one scenario; see panic.cases for what each must print.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <alloc/alloc.hpp>
#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <kelm_main.hpp>
#include <panic_unwind/imp.hpp>
#include <vesk/alloc.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/panicking.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/backtrace.hpp>

// call_uncovered(fn) calls fn in a frame that names the library's
// personality routine with an LSDA whose call-site table covers nothing,
// so a panic's search phase fails there.
extern "C" void call_uncovered(void (*fn)());
// Opens call_uncovered and attaches the personality and LSDA through two local labels that
// UNCOVERED_END defines, so both macros must stay in the same asm block around the function body.
#define UNCOVERED_BEGIN                                      \
    ".text\n.globl call_uncovered\n"                         \
    ".type call_uncovered, @function\ncall_uncovered:\n"      \
    ".cfi_startproc\n"                                       \
    ".cfi_personality 0x9b, .Luncovered_personality\n"       \
    ".cfi_lsda 0x1b, .Luncovered_lsda\n"
// Closes the function, then emits the LSDA and the pointer through which the personality is
// reached. It switches back to .text last, so that whatever is assembled next does not land in a
// data section.
#define UNCOVERED_END                                        \
    ".cfi_endproc\n.size call_uncovered, . - call_uncovered\n" \
    ".section .gcc_except_table, \"a\", @progbits\n"          \
    ".Luncovered_lsda: .byte 0xff, 0xff, 0x01, 0x00\n"        \
    ".section .data.rel.ro, \"aw\", @progbits\n.p2align 3\n"  \
    ".Luncovered_personality: .quad kelm_eh_personality\n.text\n"
#if defined(__x86_64__)
// fn arrives in %rdi. On entry %rsp is 8 off a 16-byte boundary because of the return address, so
// the subq aligns it for the call. The CFA offsets follow each move of %rsp, since the unwinder
// must find the caller from inside the call.
asm(UNCOVERED_BEGIN R"(
    subq $8, %rsp
    .cfi_def_cfa_offset 16
    call *%rdi
    addq $8, %rsp
    .cfi_def_cfa_offset 8
    ret
)" UNCOVERED_END);
#elif defined(__powerpc64__)
// The first two instructions derive the TOC pointer r2 from r12, the function's own address. r12
// is then loaded with fn because a callee's global entry relies on the same rule, and r2 is saved
// at 24(1) since fn may replace it. The return address goes into the caller's frame at 16(1)
// before the 32-byte frame is pushed, which is where the CFI says lr lies.
asm(UNCOVERED_BEGIN R"(
0:  addis 2, 12, .TOC.-0b@ha
    addi 2, 2, .TOC.-0b@l
    .localentry call_uncovered, . - call_uncovered
    mflr 0
    std 0, 16(1)
    stdu 1, -32(1)
    .cfi_def_cfa_offset 32
    .cfi_offset lr, 16
    std 2, 24(1)
    mr 12, 3
    mtctr 12
    bctrl
    ld 2, 24(1)
    addi 1, 1, 32
    .cfi_def_cfa_offset 0
    ld 0, 16(1)
    mtlr 0
    .cfi_restore lr
    blr
)" UNCOVERED_END);
#endif

namespace {

using core::panic::location::Location;
using vesk::panicking::RawHook;

// Positions handed to the panic functions explicitly, so reports name them and not a line of this
// source; moving code here leaves the printed positions unchanged.
const Location MAIN_LOC{core::Str("src/main.kelm"), 3, 5};
const Location A_LOC{core::Str("src/a.kelm"), 1, 1};
const Location H_LOC{core::Str("src/h.kelm"), 2, 9};
const Location X_LOC{core::Str("src/x.kelm"), 1, 1};
const Location D_LOC{core::Str("src/d.kelm"), 4, 2};

// msg must end in NUL, as its length comes from strlen. Control leaves by unwinding or by ending
// the process, so statements after a call run only if something catches the panic.
[[noreturn]] void panic_at(const char* msg, const Location* loc) {
    core::panicking::panic(reinterpret_cast<const u8*>(msg), strlen(msg), loc);
}

// Writes straight to descriptor 2, past the library's buffers and any capture sink.
void say(const char* s) { (void)!write(2, s, strlen(s)); }

// Packs a plain string without arguments: the second word is the length shifted left by one with
// the low bit set, so "partial" (7 bytes) gives 15.
core::fmt::Arguments static_args(const char* s) {
    return core::fmt::Arguments{reinterpret_cast<const u8*>(s), (strlen(s) << 1) | 1};
}

// A hook that prints what it receives on one line.
struct PrintingHook {
    static void call(const void*, const vesk::panic::PanicHookInfo* info) {
        // The payload is type-erased, so its text has to be recovered first. Both strings carry a
        // length, hence the %.*s with int casts.
        core::Str msg = vesk::panicking::payload_as_str(info->payload);
        char buf[256];
        int n = snprintf(buf, sizeof buf, "custom hook: '%.*s' at %.*s:%u:%u can_unwind=%d force_no_backtrace=%d\n",
                         int(msg.len), msg.c_ptr(), int(info->location->file.len), info->location->file.c_ptr(),
                         info->location->line, info->location->col, info->can_unwind, info->force_no_backtrace);
        (void)!write(2, buf, n);
    }
    static void call_mut(void* self, const vesk::panic::PanicHookInfo* info) { call(self, info); }
    // No destructor, size 0 and alignment 1 describe a hook without state. call_mut fills two
    // slots and forwards to call, which ignores the data pointer.
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

// Raises a second panic, at H_LOC, while the first is still being reported.
struct PanickingHook {
    static void call(const void*, const vesk::panic::PanicHookInfo*) { panic_at("inner", &H_LOC); }
    static void call_mut(void* self, const vesk::panic::PanicHookInfo* info) { call(self, info); }
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

template <class H>
void install() {
    // The data pointer 1 is only a non-null placeholder for a zero-sized hook and must not be
    // dereferenced; a hook with state would need a real object here.
    vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), &H::VTABLE}, KELM_HERE());
}

// Started with plain pthread_create, so this function has no catch around the panic.
void* thread_panics(void*) { panic_at("boom", &MAIN_LOC); }

// Runs as an atexit handler, so it asks for status 3 while an exit with status 0 is already under
// way.
void exit_again() { vesk::process::exit(3); }

// A payload whose destructor panics.
struct BadDrop {
    int unused;
};
void bad_drop(void*) { panic_at("drop boom", &D_LOC); }
core::any::TypeId bad_id(const void*) { return core::any::TypeId{0x5151}; }
// Size and alignment must match BadDrop, because the payload is boxed as raw storage and handled
// through this table alone.
const vesk::panicking::AnyVTable BAD_DROP_VTABLE{&bad_drop, sizeof(BadDrop), alignof(BadDrop), &bad_id};

// An exception of the panic class whose owner tag is another runtime's.
const u8 OTHER_OWNER = 0;
// The unwinder's cleanup callback; its line in the output shows that someone disposed of the
// exception.
void other_cleanup(_Unwind_Reason_Code, _Unwind_Exception*) { say("other exception deleted\n"); }

// Runs one scenario. Status 1 mostly means that a panic which should have been caught was not; an
// unknown or empty action matches nothing and returns 0.
int run(const char* action) {
    if (!strcmp(action, "main_panic")) {
        // Without a newline the text is still in the line buffer when the panic starts.
        vesk::io::stdio::_print(static_args("partial"));
        panic_at("boom", &MAIN_LOC);
    } else if (!strcmp(action, "captured")) {
        // The report goes to the thread's capture sink, not to descriptor 2.
        using vesk::io::stdio::LocalStream;
        LocalStream sink = LocalStream::new_();
        // The slot gets a second handle to the same buffer, so sink can still be read once the
        // slot is emptied.
        vesk::io::stdio::set_output_capture(core::option::Option<LocalStream>(LocalStream(sink)));
        auto r = kelm_test::catch_unwind([] { panic_at("captured boom", &A_LOC); });
        vesk::io::stdio::set_output_capture(core::option::None);
        auto* m = const_cast<vesk::sync::poison::mutex::Mutex<alloc::vec::Vec<u8>>*>(sink.get());
        auto locked = m->lock();
        (void)!write(1, locked.value()->as_ptr(), locked.value()->len());
        return r.is_err() ? 0 : 1;
    } else if (!strcmp(action, "note_once")) {
        // Caught so that the process lives on to report a second panic.
        auto r = kelm_test::catch_unwind([] { panic_at("first", &A_LOC); });
        if (r.is_ok()) return 1;
        panic_at("second", &MAIN_LOC);
    } else if (!strcmp(action, "long_message")) {
        // More than the report buffer holds: still written whole.
        static char msg[700];
        // Fills indexes 0 to 698; the static array leaves msg[699] zero, which is the terminator
        // strlen needs.
        for (int i = 0; i < 699; i++) msg[i] = static_cast<char>('a' + i % 26);
        panic_at(msg, &MAIN_LOC);
    } else if (!strcmp(action, "formatted")) {
        core::panicking::panic_fmt(core::fmt::format_args<"value {} of {}">(3, core::Str("seven")), &MAIN_LOC);
    } else if (!strcmp(action, "nobacktrace")) {
        core::panicking::panic_nounwind_fmt(static_args("no trace"), true, &MAIN_LOC);
    } else if (!strcmp(action, "nounwind")) {
        core::panicking::panic_nounwind_fmt(static_args("cannot unwind"), false, &MAIN_LOC);
    } else if (!strcmp(action, "cannot_unwind_frame")) {
        // A frame that may not unwind stops the panic and aborts.
        core::panicking::trampoline::do_call_nounwind([](void*) { panic_at("escaping", &MAIN_LOC); }, nullptr);
    } else if (!strcmp(action, "hook")) {
        install<PrintingHook>();
        auto r = kelm_test::catch_unwind([] { panic_at("hooked", &A_LOC); });
        if (r.is_ok()) return 1;
        (void)vesk::panicking::take_hook(KELM_HERE());
        panic_at("default again", &MAIN_LOC);
    } else if (!strcmp(action, "hook_panics")) {
        install<PanickingHook>();
        panic_at("outer", &MAIN_LOC);
    } else if (!strcmp(action, "abort_bit")) {
        install<PrintingHook>();
        // fetch_or sets the bit and leaves the panic count held in the same word intact.
        vesk::panicking::panic_count::GLOBAL_PANIC_COUNT.fetch_or(vesk::panicking::panic_count::ABORT_ON_PANIC_BIT);
        panic_at("boom", &X_LOC);
    } else if (!strcmp(action, "resume_abort_bit")) {
        // resume_unwind runs no hook and makes no abort check.
        auto r = kelm_test::catch_unwind([] { panic_at("quiet", &A_LOC); });
        if (r.is_ok()) return 1;
        // Set only after the first panic was caught, since that one would otherwise abort. The
        // hook also comes later, so a "custom hook" line could only stem from resume_unwind.
        vesk::panicking::panic_count::GLOBAL_PANIC_COUNT.fetch_or(vesk::panicking::panic_count::ABORT_ON_PANIC_BIT);
        install<PrintingHook>();
        vesk::panicking::RawBoxAny raw{r.error().into_raw(), r.error().vtable()};
        auto again = kelm_test::catch_unwind([&] { vesk::panic::resume_unwind(raw); });
        say(again.is_err() ? "caught again silently\n" : "not caught\n");
        return 0;
    } else if (!strcmp(action, "failed_search")) {
        // The catch lies outside the uncovered frame, so the search ends before reaching it.
        auto r = kelm_test::catch_unwind([] { call_uncovered([] { panic_at("boom", &MAIN_LOC); }); });
        (void)r;
    } else if (!strcmp(action, "exit_reentrant")) {
        atexit(&exit_again);
        return 0;
    } else if (!strcmp(action, "foreign")) {
        auto r = kelm_test::catch_unwind([] { throw 5; });
        say(r.is_ok() ? "returned\n" : "caught\n");
    } else if (!strcmp(action, "swallowed")) {
        // The C++ handler takes the panic without the library's catch; the exception is disposed
        // of at the handler's closing brace, before say() runs.
        try {
            panic_at("boom", &MAIN_LOC);
        } catch (...) {
        }
        say("after catch\n");
    } else if (!strcmp(action, "other_owner")) {
        auto r = kelm_test::catch_unwind([] {
            // The class equals that of a real panic, so only the address of OTHER_OWNER tells the
            // two apart.
            auto* e = new panic_unwind::imp::Exception{panic_unwind::imp::PANIC_EXCEPTION_CLASS, &other_cleanup, 0, 0,
                                                       &OTHER_OWNER, {nullptr, nullptr}};
            // Comes back only when raising fails; the lambda then ends normally and "returned" is
            // printed.
            _Unwind_RaiseException(reinterpret_cast<_Unwind_Exception*>(e));
        });
        say(r.is_ok() ? "returned\n" : "caught\n");
    } else if (!strcmp(action, "pthread")) {
        pthread_t t;
        pthread_create(&t, nullptr, &thread_panics, nullptr);
        pthread_join(t, nullptr);
    } else if (!strcmp(action, "payload_drop_panics")) {
        vesk::panicking::RawBoxAny box = vesk::panicking::box_payload(BadDrop{0}, &BAD_DROP_VTABLE);
        // Nothing in run catches this, so the payload travels outwards, and whoever destroys it
        // sets off bad_drop's panic.
        vesk::panic::resume_unwind(box);
    } else if (!strcmp(action, "oom")) {
        alloc::alloc::handle_alloc_error({64, 8});
    } else if (!strcmp(action, "oom_after_panic")) {
        auto r = kelm_test::catch_unwind([] { panic_at("first", &A_LOC); });
        if (r.is_ok()) return 1;
        alloc::alloc::handle_alloc_error({64, 8});
    } else if (!strcmp(action, "oom_twice")) {
        vesk::alloc::set_alloc_error_hook([](core::alloc::layout::Layout l) {
            vesk::alloc::default_alloc_error_hook(l);
            vesk::alloc::default_alloc_error_hook(l);
        });
        alloc::alloc::handle_alloc_error({64, 8});
    } else if (!strcmp(action, "oom_under_backtrace_lock")) {
        // As a failure inside this thread's own panic report would be.
        vesk::sys::backtrace::BacktraceLock g = vesk::sys::backtrace::lock();
        // g is still alive here, so this thread holds the backtrace lock throughout the failure
        // report.
        alloc::alloc::handle_alloc_error({64, 8});
    }
    return 0;
}

}  // namespace

int kelm_main(int argc, char** argv) {
    if (argc > 2 && !strcmp(argv[1], "sigpipe")) {
        // Start-up itself panics on an unknown SigpipePolicy byte.
        return 0;
    }
    return run(argc > 1 ? argv[1] : "");
}

int main(int argc, char** argv) {
    // Only "sigpipe N" passes a byte other than 0. The cast keeps the low eight bits, so 300
    // becomes 44.
    u8 sigpipe = (argc > 2 && !strcmp(argv[1], "sigpipe")) ? static_cast<u8>(atoi(argv[2])) : 0;
    return static_cast<int>(kelm_test::lang_start([&] { return kelm_main(argc, argv); }, argc, argv, sigpipe));
}
