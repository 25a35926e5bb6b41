// The buffered writer and the line rules over a writer that records every
// call it receives.
#include <vesk/io/buffered/linewriter.hpp>

#include <string>
#include <vector>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>
#include <std_text.hpp>

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::io::Error;
using ::vesk::io::IoSlice;
using ::vesk::io::Result;
using ::vesk::io::Unit;
using ::vesk::io::buffered::bufwriter::BufWriter;
using ::vesk::io::buffered::linewriter::LineWriter;

struct Log {
    std::vector<std::string> calls;
    usize accept = ~usize{0};  // bytes accepted per call
};

struct Recorder : ::vesk::io::WriteDefaults<Recorder> {
    Log* log;
    Result<usize> write(::core::Slice<u8> b) {
        usize n = std::min(b.len, log->accept);
        log->calls.emplace_back(reinterpret_cast<const char*>(b.ptr), b.len);
        return n;
    }
    Result<usize> write_vectored(::core::Slice<IoSlice> bufs) {
        std::string all;
        for (usize i = 0; i < bufs.len; i++) all.append(reinterpret_cast<const char*>(bufs[i].ptr), bufs[i].len);
        log->calls.push_back(all);
        return std::min<usize>(all.size(), log->accept);
    }
    bool is_write_vectored() const { return true; }
    Result<Unit> flush() { return Unit{}; }
};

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
        Log log;
        LineWriter<Recorder> w(1024, Recorder{{}, &log});
        EXPECT_EQ(w.write(S(std::string(c.len, 'x'))).value(), c.len);
        EXPECT_EQ(log.calls.size(), c.direct ? 1u : 0u) << c.len;
        EXPECT_EQ(buffered(w).size(), c.direct ? 0u : c.len) << c.len;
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

TEST(BufWriter, FlushAgainstAWriterThatAcceptsNothing) {
    Log log;
    log.accept = 0;
    BufWriter<Recorder> w(16, Recorder{{}, &log});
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
        EXPECT_EQ(log.calls, (std::vector<std::string>{"abcdefg", "defg", "g"}));
        EXPECT_EQ(w.write(S("xy")).value(), 2u);
    }  // destruction flushes
    EXPECT_EQ(log.calls.back(), "xy");
}

}  // namespace
