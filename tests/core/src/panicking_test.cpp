// Every panic entry point: its exact message, whether it may unwind,
// whether it forbids a backtrace, and which location it reports.
#include <core/panicking.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <core/cell.hpp>
#include <core/num/from_ascii_radix_panic.hpp>
#include <core/slice/copy_from_slice.hpp>
#include <core/slice/index.hpp>
#include <core/wtf8/slice_error.hpp>
#include <vesk/thread/local.hpp>
#include <vesk/sync/lazy_lock.hpp>

#include "panic_capture.hpp"

namespace {

using core::panic::location::Location;
using panic_test::capture_panic;

// Raises the library's panics inside capture_panic and compares the record that comes back with a
// table row. The five tests share one loop: put the row in the failure trace, capture, stop if
// nothing was captured, then compare the message and the fields that matter there. Location splits
// the entry points in two: those handed &kCaller have to report it unchanged, those that take no
// location have to report one inside the library. Where several conditions fail at once, the rows
// fix which one is named.
const u8* bytes(const char* s) { return reinterpret_cast<const u8*>(s); }

constexpr char kFile[] = "src/main.k";
const Location kCaller{core::Str(bytes(kFile), sizeof(kFile) - 1), 3, 5};

// Caller is for functions that receive &kCaller, where the exact location is compared; Fixed is
// for those without a location argument, where only the path is.
enum class Loc { Caller, Fixed };

struct Case {
    const char* name;
    // A plain function pointer, so a row's lambda can capture nothing and has to create its
    // operands inside its own body.
    void (*raise)();
    std::string message;
    // Separate from the backtrace flag: panic_nounwind forbids unwinding but not the backtrace,
    // while panic_in_cleanup forbids both.
    bool can_unwind;
    bool force_no_backtrace;
    Loc loc;
};

TEST(PanicEntry, MessagesFlagsAndLocations) {
    // Texts passed as bytes carry a hand-counted length, so a changed text needs a new number.
    // "needed a {} value" is 17 bytes, and its braces print as they stand because it is a message
    // and not a format template.
    static const Case cases[] = {
        {"panic", [] { core::panicking::panic(bytes("boom"), 4, &kCaller); }, "boom", true, false, Loc::Caller},
        {"const_panic_fmt",
         [] { core::panicking::const_panic_fmt(core::fmt::format_args<"const text">()); },
         "const text", true, false, Loc::Fixed},
        {"const_panic_fmt, a request with placeholders",
         [] {
             // Despite the name, arguments known only at run time are formatted too: n = 3 gives
             // "3 left".
             int n = 3;
             core::panicking::const_panic_fmt(core::fmt::format_args<"{} left">(n));
         },
         "3 left", true, false, Loc::Fixed},
        {"panic_bounds_check", [] { core::panicking::panic_bounds_check(7, 3, &kCaller); },
         "index out of bounds: the len is 3 but the index is 7", true, false, Loc::Caller},
        {"assert_failed ne, no message",
         [] {
             // The kind picks the operator in the first line: != here, == for Equal and the word
             // matches for Matches. Without a message the line ends at "failed"; with one, a colon
             // and the message follow.
             core::panicking::assert_failed(core::panicking::AssertionKind::NotEqual, 1, 1, core::option::None,
                                            &kCaller);
         },
         "assertion `left != right` failed\n  left: 1\n right: 1", true, false, Loc::Caller},
        {"assert_failed ne, message",
         [] {
             int diff = 0;
             auto msg = core::fmt::format_args<"values differ by {}">(diff);
             core::panicking::assert_failed(core::panicking::AssertionKind::NotEqual, 1, 1,
                                            core::option::Some(core::fmt::Arguments(msg)), &kCaller);
         },
         "assertion `left != right` failed: values differ by 0\n  left: 1\n right: 1", true, false, Loc::Caller},
        {"assert_failed eq, mixed operand types",
         [] {
             // The operands may differ in type, and each prints by its own: the same digit shows
             // as 7 for u8 and -7 for i64.
             core::panicking::assert_failed(core::panicking::AssertionKind::Equal, u8{7}, i64{-7},
                                            core::option::None, &kCaller);
         },
         "assertion `left == right` failed\n  left: 7\n right: -7", true, false, Loc::Caller},
        {"assert_failed matches",
         [] {
             // The pattern text prints bare, without the quotes a Str gets in Debug form.
             core::panicking::assert_matches_failed::Pattern pat{core::Str("Some(_) | None")};
             core::panicking::assert_failed(core::panicking::AssertionKind::Matches, 3, pat, core::option::None,
                                            &kCaller);
         },
         "assertion `left matches right` failed\n  left: 3\n right: Some(_) | None", true, false, Loc::Caller},
        {"Option::unwrap", [] { core::option::unwrap_failed(&kCaller); },
         "called `Option::unwrap()` on a `None` value", true, false, Loc::Caller},
        {"Option::expect", [] { core::option::expect_failed(bytes("needed a {} value"), 17, &kCaller); },
         "needed a {} value", true, false, Loc::Caller},
        {"Result::unwrap",
         [] {
             i32 err = -12;
             // The error goes in through debug_object, and its text follows the given message
             // after a colon: "value: -12". The 43 is the message length in bytes.
             core::result::unwrap_failed(bytes("called `Result::unwrap()` on an `Err` value"), 43,
                                         core::panicking::debug_object(err), &kCaller);
         },
         "called `Result::unwrap()` on an `Err` value: -12", true, false, Loc::Caller},
        {"already borrowed", [] { core::cell::panic_already_borrowed(&kCaller); }, "RefCell already borrowed", true,
         false, Loc::Caller},
        {"already mutably borrowed", [] { core::cell::panic_already_mutably_borrowed(&kCaller); },
         "RefCell already mutably borrowed", true, false, Loc::Caller},
        {"LazyLock poisoned", [] { vesk::sync::lazy_lock::panic_poisoned(); },
         "LazyLock instance has previously been poisoned", true, false, Loc::Fixed},
        {"panic_nounwind", [] { core::panicking::panic_nounwind(bytes("no way back"), 11); }, "no way back", false,
         false, Loc::Fixed},
        {"panic_nounwind_nobacktrace", [] { core::panicking::panic_nounwind_nobacktrace(bytes("quiet"), 5); },
         "quiet", false, true, Loc::Fixed},
        {"panic_cannot_unwind", [] { core::panicking::panic_cannot_unwind(); },
         "panic in a function that cannot unwind", false, false, Loc::Fixed},
        {"panic_in_cleanup", [] { core::panicking::panic_in_cleanup(); }, "panic in a destructor during cleanup",
         false, true, Loc::Fixed},
        {"null pointer", [] { core::panicking::panic_null_pointer_dereference(&kCaller); },
         "null pointer dereference occurred", false, false, Loc::Caller},
        {"misaligned pointer", [] { core::panicking::panic_misaligned_pointer_dereference(8, 0x1003, &kCaller); },
         "misaligned pointer dereference: address must be a multiple of 0x8 but is 0x1003", false, false,
         Loc::Caller},
        {"invalid enum", [] { core::panicking::panic_invalid_enum_construction(u128{1} << 100, &kCaller); },
         "trying to construct an enum from an invalid value 0x10000000000000000000000000", false, false,
         Loc::Caller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = capture_panic(c.raise);
        // ASSERT leaves the whole test here, because p is dereferenced below and must hold a
        // record; the EXPECT lines let the remaining rows run.
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, c.message);
        EXPECT_EQ(p->can_unwind, c.can_unwind);
        EXPECT_EQ(p->force_no_backtrace, c.force_no_backtrace);
        if (c.loc == Loc::Caller) {
            EXPECT_EQ(p->file, kFile);
            EXPECT_EQ(p->line, 3u);
            EXPECT_EQ(p->col, 5u);
        } else {
            // A record of the library's own, never the caller's.
            EXPECT_NE(p->file, kFile);
            // Only a part of the path is compared, as line numbers inside the library move with
            // its source.
            EXPECT_NE(p->file.find("library/"), std::string::npos) << p->file;
        }
    }
}

// The start bound is tested first: 11..3 of 10 is also out of order, yet the start is blamed. The
// other two rules cannot both be broken after that, since a start within the length lies below an
// end beyond it. 3..4 of 10 breaks none, and the function still panics, with the end-bound text as
// its last resort.
TEST(PanicEntry, SliceRangeFailuresTakeTheFirstMatchingRule) {
    struct {
        usize start, end, len;
        const char* message;
    } cases[] = {
        {5, 3, 10, "slice index starts at 5 but ends at 3"},
        {11, 3, 10, "range start index 11 out of range for slice of length 10"},
        {11, 12, 10, "range start index 11 out of range for slice of length 10"},
        {2, 12, 10, "range end index 12 out of range for slice of length 10"},
        {12, 11, 10, "range start index 12 out of range for slice of length 10"},
        {3, 4, 10, "range end index 4 out of range for slice of length 10"},  // breaks no rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " of " << c.len);
        auto p = capture_panic([&] { core::slice::index::slice_index_fail(c.start, c.end, c.len, &kCaller); });
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, c.message);
        EXPECT_TRUE(p->can_unwind);
        EXPECT_EQ(p->line, 3u);
    }
}

TEST(PanicEntry, FixedTextsOfArithmeticAndCoroutines) {
    using F = void (*)(const Location*);
    namespace pc = core::panicking::panic_const;
    namespace op = core::num::imp::overflow_panic;
    struct {
        F f;
        // Spelled out in full because the wording is not regular: two gen fn rows say it should
        // keep returning None, the drop row says resumed.
        const char* text;
    } cases[] = {
        {pc::panic_const_add_overflow, "attempt to add with overflow"},
        {pc::panic_const_sub_overflow, "attempt to subtract with overflow"},
        {pc::panic_const_mul_overflow, "attempt to multiply with overflow"},
        {pc::panic_const_div_overflow, "attempt to divide with overflow"},
        {pc::panic_const_rem_overflow, "attempt to calculate the remainder with overflow"},
        {pc::panic_const_neg_overflow, "attempt to negate with overflow"},
        {pc::panic_const_shl_overflow, "attempt to shift left with overflow"},
        {pc::panic_const_shr_overflow, "attempt to shift right with overflow"},
        {pc::panic_const_div_by_zero, "attempt to divide by zero"},
        {pc::panic_const_rem_by_zero, "attempt to calculate the remainder with a divisor of zero"},
        {pc::panic_const_coroutine_resumed, "coroutine resumed after completion"},
        {pc::panic_const_coroutine_resumed_panic, "coroutine resumed after panicking"},
        {pc::panic_const_coroutine_resumed_drop, "coroutine resumed after async drop"},
        {pc::panic_const_async_fn_resumed, "`async fn` resumed after completion"},
        {pc::panic_const_async_fn_resumed_panic, "`async fn` resumed after panicking"},
        {pc::panic_const_async_fn_resumed_drop, "`async fn` resumed after async drop"},
        {pc::panic_const_async_gen_fn_resumed, "`async gen fn` resumed after completion"},
        {pc::panic_const_async_gen_fn_resumed_panic, "`async gen fn` resumed after panicking"},
        {pc::panic_const_async_gen_fn_resumed_drop, "`async gen fn` resumed after async drop"},
        {pc::panic_const_gen_fn_none, "`gen fn` should just keep returning `None` after completion"},
        {pc::panic_const_gen_fn_none_panic, "`gen fn` should just keep returning `None` after panicking"},
        {pc::panic_const_gen_fn_none_drop, "`gen fn` resumed after async drop"},
        {op::add, "attempt to add with overflow"},
        {op::sub, "attempt to subtract with overflow"},
        {op::mul, "attempt to multiply with overflow"},
        {op::div, "attempt to divide with overflow"},
        {op::rem, "attempt to calculate the remainder with overflow"},
        {op::neg, "attempt to negate with overflow"},
        {op::shl, "attempt to shift left with overflow"},
        {op::shr, "attempt to shift right with overflow"},
        {op::cast_integer, "attempt to cast integer with overflow"},
    };
    for (const auto& c : cases) {
        // The pointer difference is the row number, which needs c to be a reference into the
        // table. It is printed because texts repeat: add overflow stands in row 0 and again in row
        // 22.
        SCOPED_TRACE(testing::Message() << "row " << &c - cases << ": " << c.text);
        auto p = capture_panic([&] { c.f(&kCaller); });
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, c.text);
        EXPECT_TRUE(p->can_unwind);
        EXPECT_FALSE(p->force_no_backtrace);
        EXPECT_EQ(p->file, kFile);
    }
}

TEST(PanicEntry, WtfSliceFailuresTakeTheFirstMatchingRule) {
    // The second character takes the bytes at 1 and 2, so the boundaries are 0, 1 and 3, and index
    // 2 falls inside it.
    static const u8 bytes[] = {0x61, 0xC3, 0xA9};  // "a\u00e9"
    struct {
        // The start bound goes before the end bound: 4..5 breaks both and names 4. At 1..2 the
        // begin is the first byte of the character and so a boundary, which leaves the end to
        // blame.
        usize begin, end;
        const char* message;
    } cases[] = {
        {4, 5, "start byte index 4 is out of bounds for string of length 3"},
        {1, 4, "end byte index 4 is out of bounds for string of length 3"},
        {3, 1, "byte range starts at 3 but ends at 1"},
        {2, 3, "byte index 2 is not a code point boundary"},  // begin is a continuation byte
        {0, 2, "byte index 2 is not a code point boundary"},  // begin 0 is never blamed
        {1, 2, "byte index 2 is not a code point boundary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end);
        auto p = capture_panic([&] { core::wtf8::slice_error_fail(bytes, 3, c.begin, c.end); });
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, c.message);
        EXPECT_TRUE(p->can_unwind);
        EXPECT_NE(p->file.find("library/"), std::string::npos) << p->file;  // its own location
    }
}

TEST(PanicEntry, LengthRadixAndThreadLocalFailuresAtTheCaller) {
    // len_mismatch_fail takes the destination length first and the source length second, while its
    // message names the source first: (4, 7) reads as source 7, destination 4.
    struct {
        std::function<void()> raise;
        const char* message;
    } cases[] = {
        {[] { core::slice::copy_from_slice_impl_::len_mismatch_fail(4, 7, &kCaller); },
         "copy_from_slice: source slice length (7) does not match destination slice length (4)"},
        {[] { core::num::from_ascii_radix_panic(37, &kCaller); },
         "from_ascii_radix: radix must lie in the range `[2, 36]` - found 37"},
        {[] { vesk::thread::local::panic_access_error(&kCaller); },
         "cannot access a Thread Local Storage value during or after destruction: AccessError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto p = capture_panic(c.raise);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, c.message);
        EXPECT_TRUE(p->can_unwind);
        EXPECT_EQ(p->file, kFile);
        EXPECT_EQ(p->line, 3u);
    }
}

}  // namespace
