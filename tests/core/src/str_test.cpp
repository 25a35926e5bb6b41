// The panics of an invalid text slice: which check wins and the exact text.
#include <core/str.hpp>

#include <gtest/gtest.h>

#include "panic_text.hpp"

namespace {

TEST(StrSliceError, Messages) {
    core::Str s("h\xC3\xA9llo");  // 'é' is bytes 1..3
    struct Case {
        usize begin, end;
        const char* want;
    };
    const Case cases[] = {
        {0, 2, "end byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
        {2, 9, "end byte index 9 is out of bounds for string of length 6"},
        {7, 9, "start byte index 7 is out of bounds for string of length 6"},
        {4, 3, "byte range starts at 4 but ends at 3"},
        {2, 2, "start byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_rt(s, c.begin, c.end, KELM_HERE()); }),
                  c.want)
            << c.begin << ".." << c.end;
    EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_ct(s, 0, 2, KELM_HERE()); }),
              "failed to slice string");
    // A later character boundary and a four-byte character.
    core::Str t("ab\xF0\x9F\x98\x80");
    EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_rt(t, 0, 5, KELM_HERE()); }),
              "end byte index 5 is not a char boundary; it is inside '\xF0\x9F\x98\x80' (bytes 2..6 of string)");
}

TEST(StrSliceError, CharBoundaries) {
    core::Str s("a\xE2\x82\xAC");
    const bool want[] = {true, true, false, false, true, false};
    for (usize i = 0; i < 6; i++) EXPECT_EQ(core::str::is_char_boundary(s, i), want[i]) << i;
}

}  // namespace
