// Records panics instead of reporting them: the including test program
// defines its own `__kelmc::kelm_begin_unwind`, which takes precedence over
// the library's handler (the library calls it through its PLT), renders
// the PanicInfo it receives and jumps back to the `capture_panic` call.
//
// The jump skips the frames between the handler and `capture_panic`, so
// only code whose frames hold nothing to destroy may be run under it (the
// panic entry points and the lock slow paths qualify). Include this header
// in one source file per test program.
#pragma once

#include <setjmp.h>

#include <optional>
#include <string>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace panic_test {

struct Panic {
    std::string message;
    std::string file;
    u32 line = 0;
    u32 col = 0;
    bool can_unwind = false;
    bool force_no_backtrace = false;
};

struct StringSink {
    std::string text;
    bool write_str(core::Str s) {
        text.append(s.c_ptr(), s.len);
        return false;
    }
};

inline std::string render(core::fmt::Arguments a) {
    StringSink s;
    if (core::fmt::write(&s, &core::fmt::write_vtable<StringSink>, a)) return "<fmt error>";
    return s.text;
}

inline thread_local sigjmp_buf* g_jump = nullptr;
inline thread_local Panic* g_out = nullptr;

// Runs f(); returns the panic it raised, or nothing when it returned.
template <class F>
std::optional<Panic> capture_panic(F&& f) {
    sigjmp_buf buf;
    Panic p;
    sigjmp_buf* outer = g_jump;
    Panic* outer_out = g_out;
    g_jump = &buf;
    g_out = &p;
    std::optional<Panic> result;
    if (sigsetjmp(buf, 0) == 0) {
        f();
    } else {
        result = p;
    }
    g_jump = outer;
    g_out = outer_out;
    return result;
}

}  // namespace panic_test

namespace __kelmc {
void kelm_begin_unwind(const ::core::panic::panic_info::PanicInfo* info) {
    if (panic_test::g_jump == nullptr) __builtin_trap();  // a panic outside capture_panic
    panic_test::Panic& p = *panic_test::g_out;
    p.message = panic_test::render(*info->message);
    p.file.assign(info->location->file.c_ptr(), info->location->file.len);
    p.line = info->location->line;
    p.col = info->location->col;
    p.can_unwind = info->can_unwind;
    p.force_no_backtrace = info->force_no_backtrace;
    siglongjmp(*panic_test::g_jump, 1);
}
}  // namespace __kelmc
