/*
 * Checks which requests a BufReader passes to the reader beneath it and what callers receive when
 * lines or delimited spans cross a refill. An in-memory reader serves a string and logs the length
 * of each request through a pointer to the test's vector, so the log stays readable after the
 * reader has moved into the BufReader. That vector must outlive the reader.
 */
#include <vesk/io/buffered/bufreader.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <std_text.hpp>

namespace {

using ::vesk::io::BorrowedBuf;
using ::vesk::io::Error;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::String;
using ::vesk::io::Unit;
using ::vesk::io::Vec;
using ::vesk::io::buffered::bufreader::BufReader;

// Serves `data`, recording the length of every read request.
struct Source {
    std::string data;
    std::vector<usize>* asked;
    usize pos = 0;

    Result<usize> read(::core::SliceMut<u8> b) {
        asked->push_back(b.len);
        // At the end of the data this gives 0, the sign for end of input. pos never passes the
        // size, so the subtraction cannot wrap.
        usize n = std::min(b.len, data.size() - pos);
        memcpy(b.ptr, data.data() + pos, n);
        pos += n;
        return n;
    }
    Result<Unit> read_buf(BorrowedBuf& c) {
        // Goes through read so that this request is logged too; read never fails, so value() can
        // be taken unchecked.
        auto r = read({c.unfilled_ptr(), c.unfilled_len()});
        c.advance(r.value());
        return Unit{};
    }
    // Fills the first slice only, which is a permitted short read, and needs at least one slice.
    Result<usize> read_vectored(::core::SliceMut<IoSliceMut> bufs) { return read(bufs[0].into_slice()); }
    Result<usize> read_to_end(Vec<u8>& v) {
        return ::vesk::io::default_read_to_end(
            this, [](void* s, ::core::SliceMut<u8> b) { return static_cast<Source*>(s)->read(b); }, v,
            ::core::option::None);
    }
};

TEST(BufReader, LargeReadsBypassSmallReadsFillOnce) {
    std::vector<usize> asked;
    BufReader<Source> r(8192, Source{std::string(20000, 'a'), &asked});
    std::vector<u8> big(10000);
    // The buffer is empty and the request is not smaller than its 8192 bytes, so the data goes
    // straight to the caller.
    EXPECT_EQ(r.read({big.data(), big.size()}).value(), 10000u);
    EXPECT_EQ(asked, (std::vector<usize>{10000}));
    u8 small[100];
    EXPECT_EQ(r.read({small, sizeof small}).value(), 100u);
    // A small request fetches a whole buffer: 8192 less the 100 handed out leaves 8092.
    EXPECT_EQ(asked.back(), 8192u);
    EXPECT_EQ(r.buffer().len, 8092u);
}

TEST(BufReader, ReadLineAndUntil) {
    std::vector<usize> asked;
    // The fills are "ab\nc", "defg" and "\nh", so the second line takes bytes from three of them.
    BufReader<Source> r(4, Source{"ab\ncdefg\nh", &asked});  // lines span refills
    String line;
    EXPECT_EQ(r.read_line(line).value(), 3u);
    EXPECT_EQ(r.read_line(line).value(), 6u);
    EXPECT_EQ(kelm_test::std_string(line), "ab\ncdefg\n");
    Vec<u8> rest;
    // The input ends without a delimiter, so the remaining "h" counts as 1; only the next call
    // reports 0.
    EXPECT_EQ(r.read_until('\n', rest).value(), 1u);
    EXPECT_EQ(r.read_until('\n', rest).value(), 0u);
}

TEST(BufReader, ReadUntilFindsTheDelimiterInLongAndShortSpans) {
    // Buffers of 64 bytes: the delimiter sits at every offset of a long
    // span, then in a short tail.
    for (usize at = 0; at < 40; at++) {
        std::vector<usize> asked;
        // The second delimiter is at index at + 51, so from at = 13 it lies beyond the first fill
        // of 64 bytes and the search must continue after a refill.
        std::string data = std::string(at, 'x') + ';' + std::string(50, 'y') + ";z";
        BufReader<Source> r(64, Source{data, &asked});
        Vec<u8> out;
        ASSERT_EQ(r.read_until(';', out).value(), at + 1) << at;
        ASSERT_EQ(r.read_until(';', out).value(), 51u) << at;
        ASSERT_EQ(r.read_until(';', out).value(), 1u) << at;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.as_ptr()), out.len()), data) << at;
    }
}

TEST(BufReader, ReadToEndTakesTheBufferedBytesFirst) {
    std::vector<usize> asked;
    BufReader<Source> r(8, Source{"0123456789abcdef", &asked});
    u8 one;
    ASSERT_EQ(r.read({&one, 1}).value(), 1u);
    Vec<u8> v;
    // The first read took 8 bytes and used one, so 7 come from the buffer and 8 from the source.
    EXPECT_EQ(r.read_to_end(v).value(), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.as_mut_ptr()), v.len()), "123456789abcdef");
}

TEST(BufReader, NonEmptyStringGetsNothingOnInvalidUtf8) {
    std::vector<usize> asked;
    BufReader<Source> r(8, Source{"ok\xff", &asked});
    String s = String::from("pre");
    auto n = r.read_to_string(s);
    ASSERT_TRUE(n.is_err());
    // Even the valid "ok" before the bad byte is not appended.
    EXPECT_EQ(kelm_test::std_string(s), "pre");
}

TEST(BufReaderBuffer, Backshift) {
    u8 storage[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ::vesk::io::buffered::bufreader::buffer::Buffer b{storage, 16, 3, 10};
    // The 7 unread bytes at 3 to 9 move to 0 to 6. The ranges overlap, so the move must not
    // overwrite bytes it has yet to read.
    b.backshift();
    EXPECT_EQ(b.pos, 0u);
    EXPECT_EQ(b.filled, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(storage), 7), "3456789");
}

}  // namespace
