// The unpaired-surrogate error is written through the write loop, so the
// width does not apply.
#include <core/char/decode.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(DecodeUtf16Error, DisplayIgnoresTheWidth) {
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>40}">(core::char_::decode::DecodeUtf16Error{0xDABC})),
              "unpaired surrogate found: dabc");
}
