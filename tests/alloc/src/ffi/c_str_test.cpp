// Owned C strings: construction (one exact allocation, the NUL error with the
// bytes handed back), adoption of vectors, conversions that move the block,
// copies, take-back from a raw pointer, and the error texts.
#include <alloc/ffi/c_str.hpp>

#include <alloc/borrow.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "fmt_sink.hpp"
#include "panic_text.hpp"
#include "alloc_counter.hpp"
#include <std_text.hpp>

using alloc::ffi::c_str::CString;
using alloc::ffi::c_str::FromVecWithNulError;
using alloc::vec::Vec;
using alloc_counter::counts;
using core::ffi::c_str::CStr;
using fmt_test::render;

namespace {

// Only a view: the string must outlive the slice and everything that borrows from it.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string str(core::Slice<u8> s) { return std::string(reinterpret_cast<const char*>(s.ptr), s.len); }
// A C string from text that holds no NUL.
CString make(const char* t) { return std::move(CString::new_(core::Str(t, std::strlen(t))).value()); }
// Builds a vector whose spare room the test controls. With a capacity that holds s, filling it
// causes no growth of its own.
Vec<u8> vec_with(const std::string& s, usize cap) {
    Vec<u8> v = Vec<u8>::with_capacity(cap);
    v.extend_from_slice(bytes(s));
    return v;
}

TEST(CStringNew, OneExactAllocationAndTheNulAppended) {
    // The lengths include the empty input and both neighbours of 16.
    for (usize n : {0, 1, 15, 16, 17, 100}) {
        std::string in(n, 'k');
        alloc_counter::Scope scope;
        auto r = CString::new_(bytes(in));
        ASSERT_TRUE(r.is_ok()) << n;
        EXPECT_EQ(counts.markers, 1u) << n;
        EXPECT_EQ(counts.allocs, 1u) << n;
        // Room for the terminator is included in the first request, so appending it needs no
        // reallocation.
        EXPECT_EQ(counts.first_size, n + 1) << n;
        EXPECT_EQ(counts.reallocs, 0u) << n;
        EXPECT_EQ(str(r.value().as_bytes_with_nul()), in + '\0') << n;
    }
    // The text and mutable-slice forms behave the same.
    auto t = CString::new_(core::Str("hi"));
    ASSERT_TRUE(t.is_ok());
    // The explicit length keeps the NUL in the expected string; built from the literal alone it
    // would end before it.
    EXPECT_EQ(str(t.value().as_bytes_with_nul()), std::string("hi\0", 3));
    std::string m("a\0", 2);
    auto e = CString::new_(core::SliceMut<u8>{reinterpret_cast<u8*>(m.data()), m.size()});
    ASSERT_TRUE(e.is_err());
    // A NUL is refused even as the last byte, because new_ adds the terminator itself.
    EXPECT_EQ(e.error().nul_position(), 1u);
}

TEST(CStringNew, NulErrorHandsTheBytesBack) {
    std::string in = std::string(17, 'z') + '\0' + "yy";  // 20 bytes, NUL at 17
    alloc_counter::Scope scope;
    auto r = CString::new_(bytes(in));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.reallocs, 0u);
    EXPECT_EQ(r.error().nul_position(), 17u);
    EXPECT_EQ(render(core::fmt::format_args<"{:>70}">(r.error())), "nul byte found in provided data at position: 17");
    Vec<u8> back = r.error().into_vec();
    EXPECT_EQ(str(back.as_slice()), in);
    // The block was sized for the 20 bytes and a terminator before the error was returned, and the
    // same block comes back with the error.
    EXPECT_EQ(back.capacity(), 21u);

    std::string small("a\0b", 3);
    auto s = CString::new_(bytes(small));
    ASSERT_TRUE(s.is_err());
    // The Debug form shows the position first and then all the bytes as numbers, including those
    // after the NUL.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(s.error())), "NulError(1, [97, 0, 98])");
}

TEST(CStringFromVec, UncheckedGrowsByExactlyOneAndTrims) {
    struct Case {
        const char* name;
        usize cap;
        usize want_reallocs;
    };
    // Full: grow to exactly len + 1, nothing to trim. Spare room beyond the
    // NUL: trimmed to the length.
    const Case cases[] = {{"full", 2, 1}, {"one spare", 3, 0}, {"roomy", 10, 1}};
    for (const Case& c : cases) {
        Vec<u8> v = vec_with("ab", c.cap);
        // Starts after the vector was built, so the counts cover the conversion alone; it may
        // resize that block but not allocate another.
        alloc_counter::Scope scope;
        CString s = CString::from_vec_unchecked(static_cast<Vec<u8>&&>(v));
        EXPECT_EQ(counts.reallocs, c.want_reallocs) << c.name;
        EXPECT_EQ(counts.allocs, 0u) << c.name;
        // The last size is checked only where a reallocation took place.
        if (c.want_reallocs) EXPECT_EQ(counts.last_size, 3u) << c.name;
        EXPECT_EQ(str(s.as_bytes_with_nul()), std::string("ab\0", 3)) << c.name;
    }
}

TEST(CStringFromVec, WithNulValidatesAndTrimsToTheLength) {
    {
        Vec<u8> v = vec_with(std::string("ab\0", 3), 10);
        alloc_counter::Scope scope;
        auto r = CString::from_vec_with_nul(static_cast<Vec<u8>&&>(v));
        ASSERT_TRUE(r.is_ok());
        // The terminator is already there, so nothing is appended and the one reallocation is the
        // trim from 10 bytes to 3.
        EXPECT_EQ(counts.reallocs, 1u);
        EXPECT_EQ(counts.last_size, 3u);
        EXPECT_EQ(r.value().as_c_str().len, 3u);
    }
    struct Case {
        const char* name;
        std::string in;
        FromVecWithNulError::Kind kind;
        const char* text;
    };
    // The first NUL decides the outcome. At the last byte it is accepted, earlier it is an
    // interior NUL at that index, and without one the data is not terminated. In "a\0b\0" the
    // first is at 1, so the proper ending does not help.
    const Case cases[] = {
        {"interior", std::string("a\0b", 3), FromVecWithNulError::Kind::InteriorNul,
         "data provided contains an interior nul byte at pos 1"},
        {"interior before last", std::string("a\0b\0", 4), FromVecWithNulError::Kind::InteriorNul,
         "data provided contains an interior nul byte at pos 1"},
        {"none", "ab", FromVecWithNulError::Kind::NotNulTerminated, "data provided is not nul terminated"},
        {"empty", "", FromVecWithNulError::Kind::NotNulTerminated, "data provided is not nul terminated"},
    };
    for (const Case& c : cases) {
        auto r = CString::from_vec_with_nul(vec_with(c.in, c.in.size() + 4));
        ASSERT_TRUE(r.is_err()) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name;
        EXPECT_EQ(render(core::fmt::format_args<"{:<60}">(r.error())), c.text) << c.name;
        EXPECT_EQ(str(r.error().as_bytes()), c.in) << c.name;
        // On failure the vector is returned untrimmed, with its 4 spare bytes.
        EXPECT_EQ(r.error().bytes.capacity(), c.in.size() + 4) << c.name;
    }
}

TEST(CStringConversions, MoveTheBlockWithoutCopying) {
    auto hi = [] { return make("hi"); };
    {
        CString s = hi();
        const char* p = s.as_ptr();
        auto r = s.into_string();
        ASSERT_TRUE(r.is_ok());
        // The text keeps the C string's block. Only the length drops from 3 to 2 as the terminator
        // is cut off, while the capacity still includes its byte.
        EXPECT_EQ(reinterpret_cast<const char*>(r.value().as_ptr()), p);
        EXPECT_EQ(r.value().len(), 2u);
        EXPECT_EQ(r.value().capacity(), 3u);
    }
    {
        Vec<u8> v = hi().into_bytes();
        EXPECT_EQ(str(v.as_slice()), "hi");
        EXPECT_EQ(v.capacity(), 3u);
    }
    {
        auto b = hi().into_boxed_c_str();
        EXPECT_EQ(str(b.as_c_str().to_bytes_with_nul()), std::string("hi\0", 3));
    }
    {
        // The byte 0xFF does not occur in valid UTF-8, so the conversion fails at the first byte
        // and the valid prefix is 0 long.
        std::string in("\xFF\0", 2);
        CString s = std::move(CString::from_vec_with_nul(vec_with(in, 2)).value());
        const char* p = s.as_ptr();
        auto r = s.into_string();
        ASSERT_TRUE(r.is_err());
        // Unlike the NUL error, this one honours fill and width: 33 characters centred in 37 get
        // two dashes on either side.
        EXPECT_EQ(render(core::fmt::format_args<"{:-^37}">(r.error())), "--C string contained non-utf8 bytes--");
        EXPECT_EQ(r.error().utf8_error().valid_prefix_len, 0u);
        CString back = r.error().into_cstring();
        // A failed conversion gives back the original block, and the next line shows that its
        // terminator is in place again.
        EXPECT_EQ(back.as_ptr(), p);
        EXPECT_EQ(str(back.as_bytes_with_nul()), in);
    }
}

TEST(CStringConversions, LossyTextAndDebug) {
    std::string bad("\xFF\0", 2), good("ok\0", 3);
    auto lossy = CStr::from_bytes_with_nul_unchecked(bytes(bad)).to_string_lossy();
    EXPECT_TRUE(lossy.is_owned());
    // The expected bytes are the UTF-8 form of the replacement character U+FFFD. A replacement
    // changes the text, so the result has to be owned.
    EXPECT_EQ(kelm_test::std_string(lossy.as_str()), "\xEF\xBF\xBD");
    auto borrowed = CStr::from_bytes_with_nul_unchecked(bytes(good)).to_string_lossy();
    EXPECT_TRUE(borrowed.is_borrowed());
    // Valid text is returned as a borrow of the original bytes, so `good` must live as long as the
    // result.
    EXPECT_EQ(borrowed.as_str().ptr, bytes(good).ptr);

    CString s = make("a\n");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(s)), "\"a\\n\"");
    const CString* ref = &s;
    // Printing through a pointer shows the string and not an address. The width of 9 adds no
    // padding to the five characters.
    EXPECT_EQ(render(core::fmt::format_args<"{:>9?}">(ref)), "\"a\\n\"");
}

TEST(CStringCopies, ExactSizeAndReuseOfAnEqualBlock) {
    std::string src("abc\0", 4);
    CStr source = CStr::from_bytes_with_nul_unchecked(bytes(src));
    {
        alloc_counter::Scope scope;
        CString owned = source.to_owned();
        EXPECT_EQ(counts.allocs, 1u);
        EXPECT_EQ(counts.first_size, 4u);
        auto boxed = alloc::boxed::Box<CStr>::from(source);
        EXPECT_EQ(counts.allocs, 2u);
        EXPECT_EQ(counts.last_size, 4u);
        EXPECT_EQ(str(boxed.as_c_str().to_bytes_with_nul()), src);
    }
    {
        CString target = make("xyz");
        const char* p = target.as_ptr();
        alloc_counter::Scope scope;
        // The target also occupies 4 bytes, "xyz" and its terminator, so the new bytes are written
        // over the old and the allocator is not called.
        source.clone_into(target);
        EXPECT_EQ(counts.allocs + counts.reallocs + counts.deallocs, 0u);
        EXPECT_EQ(target.as_ptr(), p);
        EXPECT_EQ(str(target.as_bytes_with_nul()), src);
    }
    // One target has to grow, from 2 bytes to 4, and the other has to shrink, from 19 to 4.
    for (const char* t : {"x", "much longer target"}) {
        CString target = make(t);
        alloc_counter::Scope scope;
        source.clone_into(target);
        EXPECT_EQ(str(target.as_bytes_with_nul()), src) << t;
        EXPECT_EQ(counts.last_size, 4u) << t;  // the block ends exactly the source's size
        EXPECT_EQ(counts.deallocs, 1u) << t;   // the one-byte placeholder
    }
    {
        // A source that is the tail of the target's own block.
        CString target = make("wxyz");
        // The source overlaps the block that is being overwritten, starting one byte in: "xyz" and
        // the terminator, 4 bytes. The result is right only if those bytes are moved before the
        // block is resized or released.
        CStr tail{reinterpret_cast<const u8*>(target.as_ptr()) + 1, 4};
        tail.clone_into(target);
        EXPECT_EQ(str(target.as_bytes_with_nul()), std::string("xyz\0", 4));
    }
}

TEST(CStringRaw, DefaultsAndTakeBack) {
    alloc_counter::Scope scope;
    {
        CString d = CString::default_();
        // The default string is a single NUL, which still takes a heap block of one byte.
        EXPECT_EQ(counts.allocs, 1u);
        EXPECT_EQ(counts.first_size, 1u);
        EXPECT_EQ(d.as_c_str().len, 1u);
        auto b = alloc::boxed::Box<CStr>::default_();
        EXPECT_EQ(counts.allocs, 2u);
        EXPECT_TRUE(b.as_c_str().is_empty());
    }
    // Counted before the raw-pointer part begins, so the two releases are those of the string and
    // the box in the block above.
    EXPECT_EQ(counts.deallocs, 2u);
    // The temporary gives up its block here, and nothing frees it until from_raw takes it back.
    // That must happen exactly once.
    char* raw = make("take me").into_raw();
    // The pointer carries no length, so it is found again from the terminator: 7 characters plus
    // the NUL make 8 bytes.
    CString back = CString::from_raw(raw);
    EXPECT_EQ(back.as_ptr(), raw);
    EXPECT_EQ(str(back.as_bytes_with_nul()), std::string("take me\0", 8));
}

TEST(CStringPanics, OversizedInputIsACapacityOverflow) {
    // A length whose copy would not fit a signed size never reaches memory.
    EXPECT_EQ(text_test::panic_text([] {
                  // The length 2^63 is one more than the largest signed 64-bit value. Address 1 is
                  // only a non-null placeholder, so the length must be refused before any byte is
                  // read.
                  CString::new_(core::Slice<u8>{reinterpret_cast<const u8*>(1), usize{1} << 63});
              }),
              "capacity overflow");
}

}  // namespace
