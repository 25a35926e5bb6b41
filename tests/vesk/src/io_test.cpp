/*
 * Checks the generic read, write, formatting and seek helpers against small scripted streams. The
 * helpers take an untyped object pointer and a function to call on it, so a test passes a
 * ScriptedReader or ScriptedWriter with its static function. Those serve or accept bytes step by
 * step, fail with a chosen errno, and record what they were asked, which lets a test check the
 * requests as well as the result. The last test does the same for seeking, through a dispatch
 * table.
 */
#include <vesk/io.hpp>

#include <errno.h>

#include <string>
#include <vector>

#include <alloc/fmt/format.hpp>
#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include "std_text.hpp"

namespace {
// Declared early so that the Display specialization below comes before any use of it. The
// incomplete type is enough there, because fmt takes an untyped pointer.
struct Failing;
}
template <>
struct core::fmt::Display<Failing> {
    // True means failure here, so formatting stops at this value without anything being written
    // for it.
    static bool fmt(const void*, Formatter&) { return true; }
};

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::io::Error;
using ::vesk::io::IoSlice;
using ::vesk::io::Result;
using ::vesk::io::String;
using ::vesk::io::Unit;
using ::vesk::io::Vec;

std::string display(const Error& e) { return kelm_test::format<"{}">(e); }

// A reader that serves `data` in steps: each step is either an errno to
// fail with or a cap on the bytes handed out. Every request's length is
// recorded. Past the script, reads are uncapped.
struct ScriptedReader {
    std::string data;
    std::vector<int> steps;  // >= 0: byte cap; < 0: fail with -errno
    std::vector<usize> asked;
    // pos counts the bytes handed out so far and step the script entries used up.
    usize pos = 0, step = 0;

    static Result<usize> read(void* self, ::core::SliceMut<u8> buf) {
        auto* r = static_cast<ScriptedReader*>(self);
        r->asked.push_back(buf.len);
        usize cap = buf.len;
        if (r->step < r->steps.size()) {
            // The step is used up even when it fails, so a retry after an error meets the next
            // one.
            int s = r->steps[r->step++];
            if (s < 0) return ::core::result::Err(Error::from_raw_os_error(-s));
            if (static_cast<usize>(s) < cap) cap = s;
        }
        // When the data has run out n is 0, which callers take as end of file. A scripted cap of 0
        // would look the same to them.
        usize n = std::min(cap, r->data.size() - r->pos);
        memcpy(buf.ptr, r->data.data() + r->pos, n);
        r->pos += n;
        return n;
    }
};

std::string bytes(const Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()); }

TEST(ReadToEnd, EmptySourceIsOneProbeAndNoAllocation) {
    ScriptedReader r;
    Vec<u8> v;
    auto n = ::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, ::core::option::None);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 0u);
    // The vector has no room, so the first read goes to a separate 32-byte buffer. It brings
    // nothing, and the vector never has to allocate.
    EXPECT_EQ(r.asked, (std::vector<usize>{32}));
    EXPECT_EQ(v.capacity(), 0u);
}

TEST(ReadToEnd, ReadSizesFollowTheHint) {
    const std::string big(40000, 'x');
    struct Case {
        const char* name;
        ::core::option::Option<usize> hint;
        usize first_ask_max;  // the largest request of a read into spare capacity
    };
    // Limits are whole chunks of 8192: a hint of 10000 needs two, which is 16384, and 7168 fits in
    // one. The huge hint is so near the maximum that rounding it up would overflow, so the limit
    // falls back to one chunk.
    const Case cases[] = {
        {"hint 10000", usize{10000}, 16384},
        {"hint 7168 rounds to exactly one chunk", usize{7168}, 8192},
        {"huge hint", ~usize{0} - 999, 8192},
    };
    for (const Case& c : cases) {
        ScriptedReader r{big};
        // The free space is far larger than the 40000 bytes served, so the hint and not the vector
        // decides the size of the first request.
        Vec<u8> v = Vec<u8>::with_capacity(100000);
        auto n = ::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, c.hint);
        ASSERT_TRUE(n.is_ok()) << c.name;
        EXPECT_EQ(n.value(), big.size()) << c.name;
        for (usize a : r.asked) EXPECT_LE(a, c.first_ask_max) << c.name;
        // The loop shows that no request exceeds the limit; this shows that the limit is really
        // reached.
        EXPECT_EQ(r.asked.front(), c.first_ask_max) << c.name;
    }
}

TEST(ReadToEnd, WithoutHintOnlyTheFirstReadIsCapped) {
    ScriptedReader r{std::string(50000, 'y')};
    Vec<u8> v = Vec<u8>::with_capacity(100000);
    ASSERT_TRUE(::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, ::core::option::None).is_ok());
    ASSERT_GE(r.asked.size(), 2u);
    EXPECT_EQ(r.asked[0], 8192u);
    // The reader filled the first 8192 bytes completely, so the cap is lifted and the second
    // request covers all the remaining 91808 bytes of free space.
    EXPECT_EQ(r.asked[1], 100000u - 8192u);
    EXPECT_EQ(v.len(), 50000u);
}

TEST(ReadToEnd, HintZeroProbesFirst) {
    ScriptedReader r{"0123456789"};
    Vec<u8> v;
    auto n = ::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, usize{0});
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 10u);
    // A hint of 0 is not taken as proof of an empty source: the 32-byte probe runs, and the 10
    // bytes it finds are appended to the vector.
    EXPECT_EQ(r.asked.front(), 32u);
    EXPECT_EQ(bytes(v), "0123456789");
}

TEST(ReadToEnd, ExactlySizedVectorEndsWithProbeAndDoesNotGrow) {
    ScriptedReader r{std::string(64, 'z')};
    Vec<u8> v = Vec<u8>::with_capacity(64);
    // Kept to show later that the bytes were never moved to a new allocation.
    u8* block = v.as_mut_ptr();
    auto n = ::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, ::core::option::None);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 64u);
    EXPECT_EQ(v.capacity(), 64u);
    EXPECT_EQ(v.as_mut_ptr(), block);
    // The first read fills all 64 bytes. The end is then found with a 32-byte probe outside the
    // vector, which would otherwise have to grow only to learn that nothing follows.
    EXPECT_EQ(r.asked, (std::vector<usize>{64, 32}));
}

TEST(ReadToEnd, InterruptionsRetriedOtherErrorsKeepTheBytes) {
    // The first EINTR is retried, "abc" arrives, the second EINTR is retried and EIO ends the
    // read. The error replaces the count, but the three bytes stay in the vector.
    ScriptedReader r{"abcdefgh", {-EINTR, 3, -EINTR, -EIO}};
    Vec<u8> v = Vec<u8>::with_capacity(64);
    auto n = ::vesk::io::default_read_to_end(&r, &ScriptedReader::read, v, ::core::option::None);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(*n.error().raw_os_error(), EIO);
    EXPECT_EQ(bytes(v), "abc");
}

TEST(ReadToString, InvalidUtf8LeavesTheStringAsItWas) {
    for (const char* start : {"", "kept"}) {
        SCOPED_TRACE(testing::Message() << "string at first \"" << start << "\"");
        // The byte 0xFF cannot occur in UTF-8, so the whole read is refused, including the valid
        // "ok" in front of it.
        ScriptedReader r{"ok\xff\xfe"};
        String s = String::from(::core::Str(start, strlen(start)));
        auto n = ::vesk::io::default_read_to_string(
            &r,
            [](void* self, Vec<u8>& b) {
                return ::vesk::io::default_read_to_end(self, &ScriptedReader::read, b, ::core::option::None);
            },
            s);
        ASSERT_TRUE(n.is_err());
        EXPECT_EQ(n.error().kind(), ErrorKind::InvalidData);
        EXPECT_EQ(display(n.error()), "stream did not contain valid UTF-8");
        EXPECT_EQ(kelm_test::std_string(s), start);
    }
}

TEST(ReadToString, ValidBytesBeforeAnErrorStay) {
    // The accented letter takes two bytes, so the 6-byte step ends exactly at the end of the text
    // before EIO follows. What was read is valid UTF-8 and is therefore kept despite the error.
    ScriptedReader r{"h\xc3\xa9llo", {6, -EIO}};
    String s;
    auto n = ::vesk::io::default_read_to_string(
        &r,
        [](void* self, Vec<u8>& b) {
            return ::vesk::io::default_read_to_end(self, &ScriptedReader::read, b, ::core::option::None);
        },
        s);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(*n.error().raw_os_error(), EIO);
    EXPECT_EQ(kelm_test::std_string(s), "h\xc3\xa9llo");
}

TEST(ReadExact, ShortSourceKeepsWhatArrived) {
    // Two bytes arrive, EINTR is retried, and the uncapped read after the script brings the other
    // two. The next read returns 0 with 6 of the 10 bytes still missing, which is UnexpectedEof.
    ScriptedReader r{"1234", {2, -EINTR}};
    u8 buf[10] = {};
    auto res = ::vesk::io::default_read_exact(&r, &ScriptedReader::read, {buf, sizeof buf});
    ASSERT_TRUE(res.is_err());
    EXPECT_EQ(res.error().kind(), ErrorKind::UnexpectedEof);
    EXPECT_EQ(display(res.error()), "failed to fill whole buffer");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "1234");
}

// A writer that accepts at most `cap` bytes per call after an optional
// scripted failure sequence, recording what it was given.
struct ScriptedWriter {
    std::vector<int> steps;  // >= 0: accept cap; < 0: fail with -errno
    std::string out;
    usize calls = 0;

    static Result<usize> write(void* self, ::core::Slice<u8> b) {
        auto* w = static_cast<ScriptedWriter*>(self);
        w->calls++;
        usize n = b.len;
        if (!w->steps.empty()) {
            int s = w->steps.front();
            // The last step is never removed and applies to every later call, so a script of {2}
            // caps all writes at two bytes.
            if (w->steps.size() > 1) w->steps.erase(w->steps.begin());
            if (s < 0) return ::core::result::Err(Error::from_raw_os_error(-s));
            n = std::min<usize>(n, s);
        }
        w->out.append(reinterpret_cast<const char*>(b.ptr), n);
        return n;
    }
    static Result<usize> write_vectored(void* self, ::core::Slice<IoSlice> bufs) {
        // Only the first non-empty buffer is written, so one call never crosses into the next
        // buffer.
        for (usize i = 0; i < bufs.len; i++)
            if (bufs[i].len) return write(self, bufs[i].as_slice());
        return usize{0};
    }
};

TEST(WriteAll, ZeroAcceptedIsWriteZero) {
    // EINTR is retried, "he" is accepted, then the writer takes 0 bytes. That has to end in an
    // error, since trying again could go on forever.
    ScriptedWriter w{{-EINTR, 2, 0}};
    auto r = ::vesk::io::default_write_all(&w, &ScriptedWriter::write, {reinterpret_cast<const u8*>("hello"), 5});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
    EXPECT_EQ(display(r.error()), "failed to write whole buffer");
    EXPECT_EQ(w.out, "he");
}

TEST(WriteAllVectored, SkipsEmptyBuffersAndFinishesPartialOnes) {
    const char* a = "abc";
    const char* b = "defgh";
    IoSlice bufs[] = {{reinterpret_cast<const u8*>(""), 0},
                      {reinterpret_cast<const u8*>(""), 0},
                      {reinterpret_cast<const u8*>(a), 3},
                      {reinterpret_cast<const u8*>(b), 5}};
    // Two bytes at most per call, and never past the end of a buffer: after "ab" the next call
    // must resume at "c" before "defgh" is begun.
    ScriptedWriter w{{2}};
    auto r = ::vesk::io::default_write_all_vectored(&w, &ScriptedWriter::write_vectored, {bufs, 4});
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(w.out, "abcdefgh");
    EXPECT_EQ(w.calls, 5u);  // "ab", "c", "de", "fg", "h"
}

// A writer that claims more than it was given trips the slice advance.
TEST(WriteAllVectored, OverReportingWriterPanics) {
    // Three bytes are offered in all, while the writer below claims 4. It ignores its object
    // pointer, so null will do.
    IoSlice bufs[] = {{reinterpret_cast<const u8*>("ab"), 2}, {reinterpret_cast<const u8*>("c"), 1}};
    auto r = kelm_test::catch_unwind([&] {
        (void)::vesk::io::default_write_all_vectored(
            nullptr, [](void*, ::core::Slice<IoSlice>) -> Result<usize> { return usize{4}; }, {bufs, 2});
    });
    ASSERT_TRUE(r.is_err());
    ::core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len), "advancing io slices beyond their length");
}

TEST(WriteFmt, TheIoErrorIsReturned) {
    // The single step repeats, so every write would fail. Counting one call shows that the pieces
    // "7" and "b" were never tried.
    ScriptedWriter w{{-ENOSPC}};
    // A formatter reports failure only as a bool, so write_fmt has to keep the I/O error aside
    // while formatting unwinds and return it afterwards.
    auto r = ::vesk::io::default_write_fmt::write_fmt(
        &w,
        [](void* s, ::core::Slice<u8> b) { return ::vesk::io::default_write_all(s, &ScriptedWriter::write, b); },
        ::core::fmt::format_args<"a{}b">(7));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(*r.error().raw_os_error(), ENOSPC);
    EXPECT_EQ(w.calls, 1u);  // formatting stops at the first failure
}

// A value whose Display fails although its sink did not.
struct Failing {};

TEST(WriteFmt, FormatterErrorWithoutIoErrorPanics) {
    // With no steps the writer accepts everything, which leaves Failing as the only source of the
    // error.
    ScriptedWriter w;
    auto r = kelm_test::catch_unwind([&] {
        (void)::vesk::io::default_write_fmt::write_fmt(
            &w,
            [](void* s, ::core::Slice<u8> b) { return ::vesk::io::default_write_all(s, &ScriptedWriter::write, b); },
            ::core::fmt::format_args<"ok {}">(Failing{}));
    });
    ASSERT_TRUE(r.is_err());
    ::core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len),
              "a formatting trait implementation returned an error when the underlying stream did not");
    // Pieces written before the failure are not taken back.
    EXPECT_EQ(w.out, "ok ");
}

TEST(VecWriter, VectoredAppendsAllAndBufferSize) {
    Vec<u8> v;
    IoSlice bufs[] = {{reinterpret_cast<const u8*>("ab"), 2}, {reinterpret_cast<const u8*>("cde"), 3}};
    auto n = ::vesk::io::vec_writer::write_vectored(v, {bufs, 2});
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 5u);
    EXPECT_EQ(bytes(v), "abcde");
    // The same vector through its interface object.
    ASSERT_TRUE(::vesk::io::VEC_WRITE_VTABLE.write_fmt(&v, ::core::fmt::format_args<"-{}">(42)).is_ok());
    EXPECT_EQ(bytes(v), "abcde-42");
    // A vector without free space gets the default of 8192, while one with more room than that
    // reports the room itself: 100000 less the 10 bytes in use.
    EXPECT_EQ(::vesk::io::vec_writer::buffer_size(Vec<u8>()), 8192u);
    Vec<u8> big = Vec<u8>::with_capacity(100000);
    big.extend_from_slice({reinterpret_cast<const u8*>("0123456789"), 10});
    EXPECT_EQ(::vesk::io::vec_writer::buffer_size(big), 100000u - 10u);
}

TEST(IoDebugForms, SlicesAndBorrowedBuf) {
    auto text = [](::alloc::string::String s) { return kelm_test::std_string(s); };
    using ::alloc::fmt::format::format_inner;
    IoSlice hi{reinterpret_cast<const u8*>("hi"), 2};
    // The slice prints as a list of byte values and not as text: 'h' is 104 and 'i' is 105.
    EXPECT_EQ(text(format_inner(::core::fmt::format_args<"{:?}">(hi))), "[104, 105]");
    u8 storage[8];
    auto b = ::vesk::io::BorrowedBuf::uninit(storage, 8);
    // This only moves the counter. The storage has never been written, so Debug must print the
    // counts without reading the bytes.
    b.advance(3);
    EXPECT_EQ(text(format_inner(::core::fmt::format_args<"{:?}">(b))),
              "BorrowedBuf { init: false, filled: 3, capacity: 8 }");
}

}  // namespace

namespace {

// A seekable stream of a fixed length that records every seek it is asked
// for; seeking before the start fails with EINVAL.
struct RecordingSeeker : ::vesk::io::SeekDefaults<RecordingSeeker> {
    u64 pos = 0, len = 100;
    std::vector<std::string> calls;
    Result<u64> seek(::vesk::io::SeekFrom f) {
        using ::vesk::io::SeekOrigin;
        // Indexed by the number of the origin, so the order here has to match the enumerators of
        // SeekOrigin.
        const char* names[] = {"start", "end", "current"};
        // Recorded before the range check, so a refused seek appears in the list too.
        calls.push_back(std::string(names[static_cast<int>(f.origin)]) + " " +
                        std::to_string(static_cast<i64>(f.offset)));
        i64 base = f.origin == SeekOrigin::Start ? 0 : f.origin == SeekOrigin::End ? static_cast<i64>(len) : static_cast<i64>(pos);
        i64 to = base + static_cast<i64>(f.offset);
        // The offset is taken as signed for every origin: -101 from position 100 gives -1, which
        // is refused before pos is changed. There is no upper limit, so a target past len is
        // accepted.
        if (to < 0) return ::core::result::Err(Error::from_raw_os_error(EINVAL));
        pos = static_cast<u64>(to);
        return pos;
    }
};

TEST(Seek, DefaultsThroughTheDispatchTable) {
    // The seeker itself defines only seek; stream_len and stream_position come from its base class
    // and are built on that one method, which is why the recorded calls show how they work.
    const ::vesk::io::SeekVTable& vt = ::vesk::io::SeekTable<RecordingSeeker>::vtable;
    RecordingSeeker s;
    s.pos = 30;
    Result<u64> len = vt.stream_len(&s);
    ASSERT_TRUE(len.is_ok());
    EXPECT_EQ(len.value(), 100u);
    EXPECT_EQ(s.pos, 30u);  // back where it was
    EXPECT_EQ(s.calls, (std::vector<std::string>{"current 0", "end 0", "start 30"}));

    // Already at the end: no seek back.
    s.calls.clear();
    s.pos = 100;
    EXPECT_EQ(vt.stream_len(&s).value(), 100u);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"current 0", "end 0"}));

    s.calls.clear();
    EXPECT_EQ(vt.stream_position(&s).value(), 100u);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"current 0"}));

    Result<u64> bad = vt.seek(&s, ::vesk::io::SeekFrom::current(-101));
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().raw_os_error().value(), EINVAL);
    // Counted from the length of 100, so the result is 99 whatever the position was.
    EXPECT_EQ(vt.seek(&s, ::vesk::io::SeekFrom::end(-1)).value(), 99u);
}

}  // namespace
