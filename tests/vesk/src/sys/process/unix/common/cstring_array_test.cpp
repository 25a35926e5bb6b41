/*
 * Checks that the null-terminated array of C strings keeps its closing null through pushes and a
 * replacement, and that the null slot itself can be neither indexed nor overwritten.
 */
#include <vesk/sys/process/unix/common/cstring_array.hpp>

#include <string>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <panic_text.hpp>

#pragma push_macro("unix")
#undef unix

namespace {

using vesk::sys::process::unix::common::cstring_array::CStringArray;
using alloc::ffi::c_str::CString;

// Measuring with strlen stops at the first NUL, so the slice holds none inside.
CString c(const char* s) { return static_cast<CString&&>(CString::new_(core::Str(s, __builtin_strlen(s))).value()); }

TEST(CStringArray, GrowsKeepsTheNullAndReplaces) {
    CStringArray a = CStringArray::with_capacity(0);
    EXPECT_EQ(a.len(), 0u);
    EXPECT_EQ(a.as_ptr()[0], nullptr);
    // Starting from capacity 0, nine pushes force the storage to grow.
    for (int i = 0; i < 9; i++) a.push(c(std::to_string(i).c_str()));
    EXPECT_EQ(a.len(), 9u);
    EXPECT_EQ(a.as_ptr()[9], nullptr);
    a.write(3, c("three"), KELM_HERE());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(a), "[\"0\", \"1\", \"2\", \"three\", \"4\", \"5\", \"6\", \"7\", \"8\"]");
    // The length counts the terminating NUL: five letters of "three" plus one.
    EXPECT_EQ(a[3].len, 6u);

    auto it = a.iter();
    EXPECT_EQ(it.len(), 9u);
    it.next();
    EXPECT_EQ(it.len(), 8u);
    EXPECT_STREQ(it.next()->as_ptr(), "1");
}

TEST(CStringArray, PastTheStringsPanics) {
    CStringArray a = CStringArray::with_capacity(1);
    a.push(c("x"));
    EXPECT_EQ(text_test::panic_text([&] { (void)a[1]; }), "index out of bounds: the len is 1 but the index is 1");
    EXPECT_EQ(text_test::panic_text([&] { a.write(1, c("y"), KELM_HERE()); }),
              "index out of bounds: the len is 1 but the index is 1");
    // The refused write must leave the stored string as it was.
    EXPECT_EQ(kelm_test::fmt<"{:?}">(a), "[\"x\"]");
}

}  // namespace

#pragma pop_macro("unix")
