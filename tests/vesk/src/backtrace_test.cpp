/*
 * Captures backtraces and checks when they are taken, resolved and printed. An ordinary capture
 * follows environment variables that are read once per process, while a forced one ignores them.
 * Symbols are looked up at first use and then kept, so later calls hand out the same storage.
 */
#include <vesk/backtrace.hpp>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <std_text.hpp>

using core::fmt::format_args;
using vesk::backtrace::Backtrace;
using vesk::backtrace::BacktraceStatus;

namespace {

std::string render(alloc::string::String s) { return kelm_test::std_string(s); }

// The switch is decided by the first capture of the process, and later
// changes of the environment are not seen.
TEST(Backtrace, CaptureObeysTheEnvironmentOnce) {
    // The two variables disagree on purpose: the result is Disabled, so the library variable wins
    // over the general one. This must be the first ordinary capture in the process.
    setenv("KELM_LIB_BACKTRACE", "0", 1);
    setenv("KELM_BACKTRACE", "1", 1);
    Backtrace b = Backtrace::capture();
    EXPECT_EQ(b.status(), BacktraceStatus::Disabled);
    EXPECT_EQ(render(alloc::fmt::format::format_inner(format_args<"{}|{:?}">(b, b))), "disabled backtrace|<disabled>");
    EXPECT_EQ(b.frames().len, 0u);
    setenv("KELM_LIB_BACKTRACE", "1", 1);
    EXPECT_EQ(Backtrace::capture().status(), BacktraceStatus::Disabled);
    unsetenv("KELM_LIB_BACKTRACE");
    unsetenv("KELM_BACKTRACE");
}

__attribute__((noinline)) Backtrace captured_here() {
    Backtrace b = Backtrace::force_capture();
    // Leaves work to do after the call, so the capture cannot become a tail call and this
    // function's frame stays on the stack to be found by name.
    asm volatile("" ::: "memory");
    return b;
}

TEST(Backtrace, ForcedCaptureResolvesOnceAtFirstUse) {
    Backtrace b = captured_here();
    ASSERT_EQ(b.status(), BacktraceStatus::Captured);
    const vesk::backtrace::Capture* c = b.resolved();
    ASSERT_NE(c, nullptr);
    // Makes first_user_frame a valid index for the comparison of symbol pointers below.
    ASSERT_GT(c->frames.len(), c->first_user_frame);
    // Resolved once: the same symbols come back the second time.
    auto first = b.frames();
    auto again = b.frames();
    EXPECT_EQ(first.ptr, again.ptr);
    EXPECT_EQ(first.ptr[c->first_user_frame].symbols.as_slice().ptr, again.ptr[c->first_user_frame].symbols.as_slice().ptr);
    std::string shown = render(alloc::fmt::format::format_inner(format_args<"{}">(b)));
    EXPECT_NE(shown.find("captured_here"), std::string::npos) << shown;
    EXPECT_NE(shown.find("backtrace_test.cpp:"), std::string::npos) << shown;
    std::string full = render(alloc::fmt::format::format_inner(format_args<"{:#}">(b)));
    EXPECT_NE(full.find(" - "), std::string::npos);  // the address column
    std::string dbg = render(alloc::fmt::format::format_inner(format_args<"{:?}">(b)));
    EXPECT_EQ(dbg.rfind("Backtrace [{ fn: \"", 0), 0u) << dbg;
    EXPECT_NE(dbg.find(", line: "), std::string::npos) << dbg;
}

}  // namespace
