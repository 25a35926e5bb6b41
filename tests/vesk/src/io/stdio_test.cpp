// Each test runs in a process of its own (one CTest case per test), so the
// process-wide stream cells start empty in every one.
#include <vesk/io/stdio.hpp>

#include <string>

#include <alloc/fmt/format.hpp>
#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <gtest/gtest.h>
#include <vesk/rt.hpp>

#include "std_text.hpp"

namespace {

namespace stdio = ::vesk::io::stdio;
using ::core::option::Option;

using kelm_test::format;

// The runtime's one-time cleanup runs the standard-output cleanup.
TEST(Cleanup, NeverUsedStdoutGetsNoBuffer) {
    ::vesk::rt::cleanup();
    const auto* v = stdio::STDOUT_CELL.get();
    // Cleanup fills the cell itself when nothing has been printed, so a later print finds a stream
    // with capacity 0 and leaves no text behind in a buffer.
    ASSERT_NE(v, nullptr);
    auto* inner = const_cast<stdio::StdoutInner*>(v->get());
    EXPECT_EQ(inner->data.get_mut().get_buf_writer().capacity(), 0u);
}

TEST(Cleanup, UsedStdoutIsFlushedAndLeftUnbuffered) {
    // Writing zero bytes is enough to create the stream with its full buffer, and it leaves the
    // real output untouched.
    ASSERT_TRUE(stdio::stdout().write_all({reinterpret_cast<const u8*>(""), 0}).is_ok());
    // The pointer is taken before cleanup and used again after it, so cleanup has to swap the
    // writer in place. get_mut goes round the lock, which is fine while no other thread uses the
    // stream.
    auto* inner = const_cast<stdio::StdoutInner*>(stdio::STDOUT_CELL.get()->get());
    EXPECT_EQ(inner->data.get_mut().get_buf_writer().capacity(), stdio::STDOUT_BUFFER_CAPACITY);
    ::vesk::rt::cleanup();
    EXPECT_EQ(inner->data.get_mut().get_buf_writer().capacity(), 0u);
}

TEST(Capture, RemovingWithoutEverCapturingTouchesNothing) {
    auto r = stdio::try_set_output_capture(::core::option::None);
    ASSERT_TRUE(r.is_ok());
    EXPECT_TRUE(r.value().is_none());
    EXPECT_EQ(stdio::CAPTURE_EVER_ENABLED.load(), 0);
    // The false result tells the caller that the text was not captured and still has to be
    // printed.
    EXPECT_FALSE(stdio::print_to_buffer_if_capture_used(::core::fmt::format_args<"x">()));
}

// Until some thread asks for capture, printing, removing a sink and a
// panic report leave the thread's capture slot unregistered.
TEST(Capture, NoSinkEverMeansTheSlotIsNeverReached) {
    using ::vesk::sys::thread_local_::native::eager::EagerSlotState;
    // Empty texts take the whole print path without adding to the test's output.
    stdio::_print(::core::fmt::format_args<"">());
    stdio::_eprint(::core::fmt::format_args<"">());
    stdio::attempt_print_to_stderr(::core::fmt::format_args<"">());
    EXPECT_TRUE(stdio::set_output_capture(::core::option::None).is_none());
    // A panic report also looks for a sink, so one is raised and caught here before the slot's
    // state is checked.
    auto r = kelm_test::catch_unwind([] {
        static constexpr char msg[] = "report without capture";
        ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
    });
    EXPECT_TRUE(r.is_err());
    EXPECT_EQ(stdio::THREAD_CAPTURE_SINK.state, EagerSlotState::Unregistered);
    EXPECT_EQ(stdio::CAPTURE_EVER_ENABLED.load(), 0);
    // The first sink registers the slot.
    (void)stdio::set_output_capture(::core::option::Option<stdio::LocalStream>(stdio::LocalStream::new_()));
    EXPECT_EQ(stdio::THREAD_CAPTURE_SINK.state, EagerSlotState::Alive);
    (void)stdio::set_output_capture(::core::option::None);
}

TEST(Capture, SinksSwapInOrder) {
    auto first = stdio::LocalStream::new_();
    auto second = stdio::LocalStream::new_();
    // The handle is copied into the slot and shares its buffer with the local one, which allows
    // the identity checks below.
    EXPECT_TRUE(stdio::set_output_capture(Option<stdio::LocalStream>(first)).is_none());
    EXPECT_EQ(stdio::CAPTURE_EVER_ENABLED.load(), 1);
    auto got_first = stdio::set_output_capture(Option<stdio::LocalStream>(second));
    ASSERT_TRUE(got_first.is_some());
    EXPECT_TRUE(stdio::LocalStream::ptr_eq(*got_first, first));
    // By now second is in the slot, so "1-2" must go there and not to first.
    EXPECT_TRUE(stdio::print_to_buffer_if_capture_used(::core::fmt::format_args<"{}-{}">(1, 2)));
    auto got_second = stdio::set_output_capture(::core::option::None);
    ASSERT_TRUE(got_second.is_some());
    EXPECT_TRUE(stdio::LocalStream::ptr_eq(*got_second, second));
    // The handle gives only const access to the mutex, hence the cast. The guard g has to stay
    // alive for as long as v is read.
    auto g = const_cast<::vesk::sync::poison::mutex::Mutex<::vesk::io::Vec<u8>>&>(*second).lock();
    auto& v = *g.value();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()), "1-2");
    EXPECT_EQ(second.strong_count(), 2u);  // ours and got_second: the slot let go
}

TEST(StdioDebug, HandlesAndLocksAreNonExhaustive) {
    auto in = stdio::stdin();
    EXPECT_EQ(format<"{:?}">(in), "Stdin { .. }");
    EXPECT_EQ(format<"{:#?}">(in), "Stdin { .. }");  // no fields: the same in the alternate form
    EXPECT_EQ(format<"{:?}">(stdio::stdout()), "Stdout { .. }");
    EXPECT_EQ(format<"{:?}">(stdio::Stderr()), "Stderr { .. }");
    // The lock outlives the temporary handle it came from, so it must not refer back to that
    // object.
    auto lock = stdio::Stderr().lock();
    EXPECT_EQ(format<"{:?}">(lock), "StderrLock { .. }");
}

}  // namespace
