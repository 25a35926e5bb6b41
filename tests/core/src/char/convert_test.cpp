// The fixed texts of the character parse and conversion errors.
#include <core/char/convert.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using fmt_test::render;

namespace {

TEST(ConversionErrors, Display) {
    using core::char_::convert::CharErrorKind;
    using core::char_::convert::ParseCharError;
    struct Case {
        std::string got, want;
    };
    // Each row is rendered while the table is built, because the format string is a template
    // argument and cannot be a field. The row with precision 3 shows that this error's text is
    // formatted as a string and can be cut.
    const Case cases[] = {
        {render(core::fmt::format_args<"{}">(ParseCharError{CharErrorKind::EmptyString})),
         "cannot parse char from empty string"},
        {render(core::fmt::format_args<"{:.3}">(ParseCharError{CharErrorKind::TooManyChars})), "too"},
        {render(core::fmt::format_args<"{}">(core::char_::convert::CharTryFromError{})),
         "converted integer out of range for `char`"},
    };
    // c refers into the array, so the pointer difference is the row index.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

}  // namespace
