/*
 * Checks the conversion of byte strings to NUL-terminated C strings for a callback, both in what
 * the callback receives and in what the conversion allocates. A helper runs one conversion under
 * an allocation counter and returns a record, which the tests compare with the expected route:
 * stack up to 383 bytes, heap from 384. The counters live outside the helper, so a test can read
 * them again after it returns.
 */
#include <vesk/sys/helpers/small_c_string.hpp>

#include <string.h>

#include <string>

#include "alloc_counter.hpp"
#include <catch_unwind.hpp>
#include <core/panicking.hpp>
#include <core/panic/location.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>

namespace {

using ::vesk::io::Result;
using ::vesk::sys::helpers::small_c_string::run_with_cstr;
using ::vesk::sys::helpers::small_c_string::run_with_cstr2;

// Converts and records what the callback saw.
struct Seen {
    bool called = false;
    std::string bytes;
    usize allocs = 0;
};

// On return either the callback ran and its 7 came back unchanged, or it was skipped and the
// error's debug text has to match in full.
Seen convert(const std::string& s) {
    Seen seen;
    alloc_counter::Scope scope;
    auto r = run_with_cstr<Result<int>>({reinterpret_cast<const u8*>(s.data()), s.size()}, [&](const char* c) -> Result<int> {
        seen.called = true;
        seen.bytes.assign(c, strlen(c) + 1);  // with its NUL
        return 7;
    });
    // Copied before the checks below, so that nothing they allocate can enter the figure.
    seen.allocs = alloc_counter::counts.allocs;
    if (seen.called) EXPECT_EQ(r.value(), 7);
    else EXPECT_EQ(kelm_test::fmt<"{:?}">(r.error()), "Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" }");
    return seen;
}

TEST(SmallCString, StackUpTo383BytesOneHeapBlockFrom384) {
    // 383 bytes plus the NUL make 384, the largest size that stays off the heap; 384 bytes need
    // 385 and cost one block.
    for (usize len : {usize{0}, usize{1}, usize{383}, usize{384}, usize{5000}}) {
        std::string s(len, 'p');
        Seen seen = convert(s);
        ASSERT_TRUE(seen.called) << len;
        EXPECT_EQ(seen.bytes, s + std::string(1, '\0')) << len;
        EXPECT_EQ(seen.allocs, len < 384 ? 0u : 1u) << len;
    }
}

TEST(SmallCString, InteriorNulRefusedBeforeTheCallback) {
    for (usize len : {usize{2}, usize{383}, usize{384}, usize{1000}}) {
        // First, middle and last position, for lengths on both sides of the limit. With length 2
        // the last two coincide at index 1.
        for (usize at : {usize{0}, len / 2, len - 1}) {
            std::string s(len, 'x');
            s[at] = '\0';
            Seen seen = convert(s);
            EXPECT_FALSE(seen.called) << len << " NUL at " << at;
            // The heap route releases nothing it did not allocate.
            EXPECT_EQ(alloc_counter::counts.allocs, alloc_counter::counts.deallocs) << len;
        }
    }
}

TEST(SmallCString, SecondOfTwoStringsWithNulMakesNoCall) {
    // 400 bytes is above the stack limit, while the second string is short. Its length 3 is given
    // by hand because strlen would stop at 1.
    std::string a(400, 'a');
    const char b[] = "b\0c";
    bool called = false;
    auto r = run_with_cstr2<Result<int>>({reinterpret_cast<const u8*>(a.data()), a.size()},
                                         {reinterpret_cast<const u8*>(b), 3}, [&](const char*, const char*) -> Result<int> {
                                             called = true;
                                             return 0;
                                         });
    EXPECT_FALSE(called);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ::core::io::error::ErrorKind::InvalidInput);
}

TEST(SmallCString, HeapStringReleasedWhenTheCallbackPanics) {
    std::string s(1000, 'z');
    alloc_counter::Scope scope;
    {
        auto r = kelm_test::catch_unwind([&] {
            return run_with_cstr<Result<int>>({reinterpret_cast<const u8*>(s.data()), s.size()}, [](const char*) -> Result<int> {
                static const char msg[] = "callback gave up";
                ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof msg - 1, KELM_HERE());
            });
        });
        ASSERT_TRUE(r.is_err());
        // 1000 bytes and the NUL.
        EXPECT_EQ(alloc_counter::counts.first_size, 1001u);
    }
    // Every block, the string's included, is back once the payload is gone.
    EXPECT_EQ(alloc_counter::counts.allocs, alloc_counter::counts.deallocs);
}

}  // namespace
