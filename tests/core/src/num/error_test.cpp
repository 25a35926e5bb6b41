// The number errors: their Display and Debug texts (with padding where it
// applies and not where it does not), the conversion error as an error
// object, and the checked integer conversions.
#include <core/num/error.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::fmt::format_args;
using core::num::error::IntErrorKind;
using core::num::error::ParseIntError;
using core::num::error::TryFromIntError;
using fmt_test::render;

// Checks the texts of the integer errors, what happens when writing them fails, and the
// conversions that produce them. Display gives a sentence and Debug the structure, and each error
// wraps an IntErrorKind that selects or appears in the text. The conversion error is also reached
// through its vtable, with untyped pointers as a caller holding an error object would use. The
// convert helper turns either outcome of try_from_int into text, so one table can cover many pairs
// of types.
TEST(NumError, ParseIntErrorTexts) {
    struct Case {
        IntErrorKind kind;
        const char* name;
        const char* display;
    } cases[] = {
        {IntErrorKind::Empty, "Empty", "cannot parse integer from empty string"},
        {IntErrorKind::InvalidDigit, "InvalidDigit", "invalid digit found in string"},
        {IntErrorKind::PosOverflow, "PosOverflow", "number too large to fit in target type"},
        {IntErrorKind::NegOverflow, "NegOverflow", "number too small to fit in target type"},
        {IntErrorKind::Zero, "Zero", "number would be zero for non-zero type"},
    };
    for (const auto& c : cases) {
        // The kind's name is added to any failure message in this pass, since the expectations
        // below do not name the row.
        SCOPED_TRACE(c.name);
        ParseIntError e{c.kind};
        EXPECT_EQ(render(format_args<"{}">(e)), c.display);
        EXPECT_EQ(render(format_args<"{:?}">(c.kind)), c.name);
        EXPECT_EQ(render(format_args<"{:?}">(e)), std::string("ParseIntError { kind: ") + c.name + " }");
    }
}

TEST(NumError, PaddingAppliesToDisplayOnly) {
    ParseIntError empty{IntErrorKind::Empty};
    IntErrorKind kind = IntErrorKind::InvalidDigit;
    TryFromIntError conv{IntErrorKind::PosOverflow};
    EXPECT_EQ(render(format_args<"[{:40}]">(empty)), "[cannot parse integer from empty string  ]");
    // Precision cuts first and padding follows: six characters of the message remain, and width 12
    // leaves six stars, three on each side.
    EXPECT_EQ(render(format_args<"[{:*^12.6}]">(empty)), "[***cannot***]");
    // The Debug name has 12 characters and width 20 adds nothing to it: the width is ignored.
    EXPECT_EQ(render(format_args<"[{:>20?}]">(kind)), "[InvalidDigit]");
    // The message has 47 characters, so width 50 puts three spaces in front.
    EXPECT_EQ(render(format_args<"[{:>50}]">(conv)), "[   out of range integral type conversion attempted]");
    EXPECT_EQ(render(format_args<"{:?}">(conv)), "TryFromIntError(PosOverflow)");
    EXPECT_EQ(render(format_args<"{:#?}">(empty)), "ParseIntError {\n    kind: Empty,\n}");
    EXPECT_EQ(render(format_args<"{:#?}">(conv)), "TryFromIntError(\n    PosOverflow,\n)");
}

TEST(NumError, SinkFailureIsReturned) {
    ParseIntError e{IntErrorKind::Zero};
    TryFromIntError t{IntErrorKind::NegOverflow};
    // The failure is placed at different points of the Debug output, so an error in the middle of
    // the structure must be passed on as well as one at its start.
    for (int fail_at : {0, 1, 2}) {
        // Each error gets a fresh sink on each pass, so nothing recorded by one write affects
        // another.
        fmt_test::Sink a, b;
        a.fail_at = fail_at;
        b.fail_at = fail_at;
        EXPECT_TRUE(fmt_test::write(a, format_args<"{:?}">(e))) << fail_at;
        EXPECT_TRUE(fmt_test::write(b, format_args<"{:?}">(t))) << fail_at;
    }
    fmt_test::Sink s;
    s.fail_at = 0;
    EXPECT_TRUE(fmt_test::write(s, format_args<"{}">(e)));
}

TEST(NumError, TryFromIntErrorAsErrorObject) {
    const core::error::ErrorVTable& vt = core::num::error::TRY_FROM_INT_ERROR_VTABLE;
    TryFromIntError e{IntErrorKind::NegOverflow};
    // A null drop entry means the error has nothing to release.
    EXPECT_EQ(vt.drop, nullptr);
    // The error is a single byte, and the size and alignment in the table must agree with the
    // object whose address is passed to its functions.
    EXPECT_EQ(vt.size, 1u);
    EXPECT_EQ(vt.align, 1u);
    EXPECT_TRUE(vt.source(&e).is_none());
    EXPECT_TRUE(vt.cause(&e).is_none());
    EXPECT_TRUE(vt.type_id(&e) == core::num::error::TYPE_ID_TRY_FROM_INT_ERROR);
    EXPECT_FALSE(vt.type_id(&e) == core::any::TYPE_ID_STR);
    core::Str d = vt.description(&e);
    EXPECT_EQ(std::string(d.c_ptr(), d.len), "description() is deprecated; use Display");
    core::error::Request req;
    // Nothing is expected of the request afterwards; the call just has to return.
    vt.provide(&e, &req);

    // The Display table: [drop, size, align, fmt].
    struct DisplayTable {
        // The fields must keep the order and types of the table they are laid over, because the
        // cast below cannot check them.
        void (*drop)(void*);
        usize size;
        usize align;
        core::fmt::FormatFn fmt;
    };
    auto* disp = static_cast<const DisplayTable*>(vt.display_vtable);
    EXPECT_EQ(disp->size, 1u);
    EXPECT_EQ(disp->align, 1u);
    core::fmt::FormattingOptions opts{core::fmt::DEFAULT_OPTIONS, 0, 0};
    // The function found in the separate Display table and the display entry of the error table
    // must give the same text.
    EXPECT_EQ(fmt_test::run(disp->fmt, &e, opts), "out of range integral type conversion attempted");
    EXPECT_EQ(fmt_test::run(vt.display, &e, opts), "out of range integral type conversion attempted");
    EXPECT_EQ(fmt_test::run(vt.debug, &e, opts), "TryFromIntError(NegOverflow)");
}

// Success gives "ok " and the number, failure the Debug form of the error: 255 to u8 gives "ok
// 255", and 256 gives "TryFromIntError(PosOverflow)".
template <class To, class From>
std::string convert(From v) {
    auto r = core::num::error::try_from_int<To>(v);
    if (r.is_ok()) return "ok " + render(format_args<"{}">(r.value()));
    return render(format_args<"{:?}">(r.error()));
}

TEST(NumError, CheckedConversions) {
    struct Case {
        // The rows sit on both sides of a limit, and the side that was missed selects the kind.
        // For i128, the all-ones u128 shifted right once is 2^127 - 1 and fits, while 2^127 is
        // PosOverflow. A negative source for an unsigned target is NegOverflow, even when the
        // source type is narrower, as with i8 to u128.
        std::string got, want;
    } cases[] = {
        {convert<u8>(i64{255}), "ok 255"},
        {convert<u8>(i64{256}), "TryFromIntError(PosOverflow)"},
        {convert<u8>(i64{-1}), "TryFromIntError(NegOverflow)"},
        {convert<i64>(u64{9223372036854775807ull}), "ok 9223372036854775807"},
        {convert<i64>(u64{9223372036854775808ull}), "TryFromIntError(PosOverflow)"},
        {convert<i8>(i32{-128}), "ok -128"},
        {convert<i8>(i32{-129}), "TryFromIntError(NegOverflow)"},
        {convert<u128>(i8{-1}), "TryFromIntError(NegOverflow)"},
        {convert<u64>(~static_cast<u128>(0)), "TryFromIntError(PosOverflow)"},
        {convert<i128>(~static_cast<u128>(0) >> 1), "ok 170141183460469231731687303715884105727"},
        {convert<i128>(static_cast<u128>(1) << 127), "TryFromIntError(PosOverflow)"},
        {convert<u32>(static_cast<i128>(-1) << 100), "TryFromIntError(NegOverflow)"},
        {convert<u16>(u16{65535}), "ok 65535"},
    };
    // The row number comes from subtracting addresses, which works because c is a reference into
    // the array and not a copy.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

}  // namespace
