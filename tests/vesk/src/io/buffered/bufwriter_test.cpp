// Flushing the buffer against a writer that accepts little or nothing,
// interrupts or fails, and the error that hands back a panicked writer's
// buffer.
#include <vesk/io/buffered/bufwriter.hpp>

#include <errno.h>

#include <deque>
#include <string>
#include <vector>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>
#include <recording_writer.hpp>
#include <std_text.hpp>

#include "fmt_sink.hpp"

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::io::buffered::bufwriter::BufWriter;
using ::vesk::io::buffered::bufwriter::WriterPanicked;
using kelm_test::writer::Log;
using kelm_test::writer::Recorder;

::core::Slice<u8> S(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

// The debug form gives length and capacity, 3/1024, and leaves out the bytes themselves.
TEST(WriterPanicked, DisplayAndDebug) {
    WriterPanicked p{alloc::vec::Vec<u8>::with_capacity(1024)};
    p.buffer.push('a');
    p.buffer.push('b');
    p.buffer.push('c');
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{}">(p)),
              "BufWriter inner writer panicked, what data remains unwritten is not known");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(p)), "WriterPanicked { buffer: 3/1024 }");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:#?}">(p)), "WriterPanicked {\n    buffer: 3/1024,\n}");
    // Hands back the vector with its contents and its full reservation.
    alloc::vec::Vec<u8> back = p.into_inner();
    EXPECT_EQ(back.len(), 3u);
    EXPECT_EQ(back.capacity(), 1024u);
}

// A writer that takes 0 bytes makes no progress, so repeating the call could go on forever. The
// flush reports WriteZero instead and leaves the four bytes in the buffer.
TEST(BufWriter, FlushAgainstAWriterThatAcceptsNothing) {
    Log log;
    log.accept = 0;
    BufWriter<Recorder> w(16, Recorder{{}, &log});
    // Four bytes fit in the buffer of 16, so this reaches only the buffer.
    EXPECT_EQ(w.write(S("keep")).value(), 4u);
    auto r = w.flush_buf();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
    auto text = ::alloc::fmt::format::format_inner(::core::fmt::format_args<"{}">(r.error()));
    EXPECT_EQ(kelm_test::std_string(text), "failed to write the buffered data");
    auto b = w.buffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.ptr), b.len), "keep");
}

TEST(BufWriter, PartialFlushKeepsOnlyTheUnacceptedBytes) {
    Log log;
    log.accept = 3;
    {
        BufWriter<Recorder> w(16, Recorder{{}, &log});
        EXPECT_EQ(w.write(S("abcdefg")).value(), 7u);
        ASSERT_TRUE(w.flush_buf().is_ok());  // 3 + 3 + 1 bytes
        // The log holds what each call was offered, not what was accepted, so the entries shrink
        // by 3 bytes at a time.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"abcdefg", "defg", "g"}));
        EXPECT_EQ(w.write(S("xy")).value(), 2u);
    }  // destruction flushes
    EXPECT_EQ(log.calls.back(), "xy");
}

TEST(BufWriter, FlushRetriesInterruptionsAndContinuesPartialWrites) {
    struct Case {
        const char* name;
        // One outcome per call, in order: a negative errno fails the call, a positive number is
        // the count it claims. Once the script runs out, writes are accepted whole.
        std::deque<i64> script;
        std::vector<std::string> calls;
        bool ok;
        std::string left;
    };
    // In the fourth case 3 bytes go out, "defg" is interrupted and offered again, 2 more go out,
    // and EIO ends the flush with "fg" left. A claim of 10 for the 4 bytes offered counts as all
    // of them, so the buffer ends up empty and nothing past its end is touched.
    const Case cases[] = {
        {"all at once", {}, {"abcdefg"}, true, ""},
        {"interrupted first", {-EINTR}, {"abcdefg", "abcdefg"}, true, ""},
        {"failed first", {-EIO}, {"abcdefg"}, false, "abcdefg"},
        {"partial then failed", {3, -EINTR, 2, -EIO}, {"abcdefg", "defg", "defg", "fg"}, false, "fg"},
        {"claims more than given", {3, 10}, {"abcdefg", "defg"}, true, ""},
        {"claims more at once", {10}, {"abcdefg"}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        BufWriter<Recorder> w(16, Recorder{{}, &log});
        ASSERT_EQ(w.write(S("abcdefg")).value(), 7u);
        // Set after the write, which only fills the buffer, so the first outcome meets the flush.
        log.script = c.script;
        auto r = w.flush_buf();
        EXPECT_EQ(r.is_ok(), c.ok);
        EXPECT_EQ(log.calls, c.calls);
        auto b = w.buffer();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.ptr), b.len), c.left);
        log.accept = 0;  // destruction must not write what the case left
        log.script.clear();
        // Discards what a failed case left, such as "fg", without writing it.
        w.buffer_mut().set_len(0);
    }
}

}  // namespace
