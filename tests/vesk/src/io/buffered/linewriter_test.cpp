// The line rules over a writer that records every call it receives.
#include <vesk/io/buffered/linewriter.hpp>

#include <errno.h>
#include <string>
#include <vector>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>
#include <recording_writer.hpp>
#include <std_text.hpp>

namespace {

using ::vesk::io::IoSlice;
using ::vesk::io::buffered::linewriter::LineWriter;
using kelm_test::writer::Log;
using kelm_test::writer::Recorder;

::core::Slice<u8> S(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string buffered(const LineWriter<Recorder>& w) {
    auto b = w.get_buf_writer().buffer();
    return std::string(reinterpret_cast<const char*>(b.ptr), b.len);
}

TEST(LineWriter, PartialLineWaitsThenCompletesInTwoCalls) {
    Log log;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    EXPECT_EQ(w.write(S("abc")).value(), 3u);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(w.write(S("de\nf")).value(), 4u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"abc", "de\n"}));
    EXPECT_EQ(buffered(w), "f");
}

TEST(LineWriter, WriteAllSendsBufferedAndNewLinesAsOneCall) {
    Log log;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    ASSERT_TRUE(w.write_all(S("abc")).is_ok());
    ASSERT_TRUE(w.write_all(S("de\nf")).is_ok());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"abcde\n"}));
    EXPECT_EQ(buffered(w), "f");
    ASSERT_TRUE(w.flush().is_ok());
    EXPECT_EQ(log.calls.back(), "f");
}

TEST(LineWriter, LargeWritesBypassTheBuffer) {
    struct Case {
        usize len;
        bool direct;
    };
    for (Case c : {Case{2000, true}, Case{1024, true}, Case{1023, false}}) {
        SCOPED_TRACE(testing::Message() << "write of " << c.len);
        Log log;
        LineWriter<Recorder> w(1024, Recorder{{}, &log});
        EXPECT_EQ(w.write(S(std::string(c.len, 'x'))).value(), c.len);
        EXPECT_EQ(log.calls.size(), c.direct ? 1u : 0u);
        EXPECT_EQ(buffered(w).size(), c.direct ? 0u : c.len);
    }
}

TEST(LineWriter, LongTailAfterTheLastNewlineIsNotBuffered) {
    Log log;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    std::string data = "12345\n" + std::string(2994, 't');
    log.accept = 6;
    EXPECT_EQ(w.write(S(data)).value(), 6u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"12345\n"}));
    EXPECT_EQ(buffered(w), "");
}

TEST(LineWriter, PartialAcceptanceBuffersTheRestOfTheLines) {
    Log log;
    log.accept = 2;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    EXPECT_EQ(w.write(S("abcde\nxyz")).value(), 6u);  // 2 written + "cde\n" buffered
    EXPECT_EQ(buffered(w), "cde\n");
    // A completed line in the buffer goes out before a write without one.
    log.accept = ~usize{0};
    EXPECT_EQ(w.write(S("q")).value(), 1u);
    EXPECT_EQ(log.calls.back(), "cde\n");
    EXPECT_EQ(buffered(w), "q");
}

TEST(LineWriter, VectoredWritesLinesAndBuffersTheRest) {
    Log log;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    IoSlice bufs[] = {{reinterpret_cast<const u8*>("ab\n"), 3},
                      {reinterpret_cast<const u8*>("c"), 1},
                      {reinterpret_cast<const u8*>(""), 0},
                      {reinterpret_cast<const u8*>("de"), 2}};
    EXPECT_EQ(w.write_vectored({bufs, 4}).value(), 6u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"ab\n"}));
    EXPECT_EQ(buffered(w), "cde");
}

// Every short piece, with and without part of a line buffered before it:
// nothing goes out without a newline; with one, everything up to the last
// newline goes out in one call and the rest stays buffered.
TEST(LineWriter, WriteAllOfShortPiecesSplitsAtTheLastNewline) {
    for (std::string held : {"", "ab"}) {
        for (usize n = 1; n <= 18; n++) {
            // at == n: no newline; `earlier` adds one at 0 that must not count.
            for (usize at = 0; at <= n; at++) {
                for (bool earlier : {false, true}) {
                    if (earlier && (at == n || at < 2)) continue;
                    std::string piece(n, 'x');
                    for (usize i = 0; i < n; i++) piece[i] = static_cast<char>('a' + i);
                    if (at < n) piece[at] = '\n';
                    if (earlier) piece[0] = '\n';
                    SCOPED_TRACE(::testing::Message() << "held " << held.size() << " len " << n << " newline " << at
                                                      << " earlier " << earlier);
                    Log log;
                    LineWriter<Recorder> w(64, Recorder{{}, &log});
                    ASSERT_TRUE(w.write_all(S(held)).is_ok());
                    ASSERT_TRUE(w.write_all(S(piece)).is_ok());
                    if (at == n) {
                        EXPECT_TRUE(log.calls.empty());
                        EXPECT_EQ(buffered(w), held + piece);
                    } else {
                        EXPECT_EQ(log.calls, (std::vector<std::string>{held + piece.substr(0, at + 1)}));
                        EXPECT_EQ(buffered(w), piece.substr(at + 1));
                    }
                }
            }
        }
    }
}

TEST(LineWriter, PiecesAtTheBufferBoundary) {
    Log log;
    LineWriter<Recorder> w(16, Recorder{{}, &log});
    ASSERT_TRUE(w.write_all(S("abc")).is_ok());
    ASSERT_TRUE(w.write_all(S(std::string(12, 'y'))).is_ok());  // 12 < 13 spare
    EXPECT_TRUE(log.calls.empty());
    // A newline that exactly fills the buffer leaves with its line in one call.
    ASSERT_TRUE(w.write_all(S("\n")).is_ok());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"abc" + std::string(12, 'y') + "\n"}));
    EXPECT_EQ(buffered(w), "");
    // A piece as long as the spare room fills the buffer; the next one
    // flushes it first.
    ASSERT_TRUE(w.write_all(S(std::string(15, 'p'))).is_ok());
    ASSERT_TRUE(w.write_all(S("q")).is_ok());
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(buffered(w), std::string(15, 'p') + "q");
    ASSERT_TRUE(w.write_all(S("r")).is_ok());
    EXPECT_EQ(log.calls.back(), std::string(15, 'p') + "q");
    EXPECT_EQ(buffered(w), "r");
}

// The line a piece completes stays buffered when its flush fails, and a
// later piece without a newline writes it out first.
TEST(LineWriter, FailedLineFlushKeepsTheLine) {
    Log log;
    LineWriter<Recorder> w(1024, Recorder{{}, &log});
    ASSERT_TRUE(w.write_all(S("abc")).is_ok());
    log.script = {-EIO};
    auto r = w.write_all(S("\n"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error().value(), EIO);
    EXPECT_EQ(buffered(w), "abc\n");
    ASSERT_TRUE(w.write_all(S("d")).is_ok());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"abc\n", "abc\n"}));
    EXPECT_EQ(buffered(w), "d");
    // With nothing buffered the lines go straight out and are not kept.
    ASSERT_TRUE(w.flush().is_ok());
    log.script = {-EIO};
    ASSERT_TRUE(w.write_all(S("e\n")).is_err());
    EXPECT_EQ(log.calls.back(), "e\n");
    EXPECT_EQ(buffered(w), "");
}

}  // namespace
