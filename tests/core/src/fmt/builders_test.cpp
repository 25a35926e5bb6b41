// Debug builders: plain and pretty punctuation, nesting through the
// indenting adapter, sticky failures and the map misuse panics.
#include <core/fmt/builders.hpp>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>

#include <string>

#include "fmt_sink.hpp"

using core::Str;
using core::fmt::Formatter;
using fmt_test::Sink;

namespace {

// Its Debug form below ends up nested inside Line's, so the pretty rows can check that indentation
// adds up over two levels.
struct Point {
    int x, y;
};
struct Line {
    Point a, b;
};
// Its Debug form passes the empty name on, which turns 5 into "(5,)": the trailing comma marks a
// one-field tuple. The same call with the name "Some" gives "Some(5)", without a comma.
struct Pair {  // a one-field tuple with an empty name
    int v;
};
// Only the first n of the two slots are printed, so n must not exceed 2. Pairs{{1}, {2}, 1} leaves
// the second key and value zero, and n = 1 keeps them out of the output.
struct Pairs {  // a map of its entries
    int k[2], v[2];
    usize n;
};
struct Multi {  // a list whose entry text spans lines
    const char* text;
};

}  // namespace

// The specializations sit outside the unnamed namespace because they belong to core::fmt, and
// ahead of the tests because a specialization must be declared before a use would instantiate the
// primary template.
template <>
struct core::fmt::Debug<Point> {
    static bool fmt(const void* p, Formatter& f) {
        auto& v = *static_cast<const Point*>(p);
        return f.debug_struct("Point").field("x", v.x).field("y", v.y).finish();
    }
};
template <>
struct core::fmt::Debug<Line> {
    static bool fmt(const void* p, Formatter& f) {
        auto& v = *static_cast<const Line*>(p);
        // Each field is a Point, so this goes through Debug<Point>, and a failure there comes back
        // through finish.
        return f.debug_struct("Line").field("a", v.a).field("b", v.b).finish();
    }
};
template <>
struct core::fmt::Debug<Pair> {
    static bool fmt(const void* p, Formatter& f) {
        return f.debug_tuple_field1_finish("", core::panicking::debug_object(static_cast<const Pair*>(p)->v));
    }
};
template <>
struct core::fmt::Debug<Pairs> {
    static bool fmt(const void* p, Formatter& f) {
        auto& m = *static_cast<const Pairs*>(p);
        auto b = f.debug_map();
        // entry writes key and value together, so the builder never holds a half-finished entry
        // when finish runs.
        for (usize i = 0; i < m.n; i++) b.entry(m.k[i], m.v[i]);
        return b.finish();
    }
};
template <>
struct core::fmt::Debug<Multi> {
    static bool fmt(const void* p, Formatter& f) {
        const char* t = static_cast<const Multi*>(p)->text;
        // Written raw, without quotes or escapes, so newlines in the text reach the indenting
        // adapter unchanged. The text must be NUL-terminated, since its length is measured here.
        return f.write_str(Str(t, std::char_traits<char>::length(t)));
    }
};

namespace {

// Runs body on a fresh Formatter over a fresh Sink and returns what was written. A true result
// from body means failure and appends "<error>", so one string comparison covers both the text and
// the outcome. fail_at counts sink calls from 0; the default -1 is for rows that expect no
// failure.
template <class F>
std::string with(bool pretty, F body, int fail_at = -1) {
    Sink s;
    s.fail_at = fail_at;
    // The alternate bit alone selects the pretty form; width and precision stay 0.
    u32 bits = core::fmt::DEFAULT_OPTIONS | (pretty ? core::fmt::OPT_ALTERNATE : 0);
    Formatter f{&s, &core::fmt::write_vtable<Sink>, {bits, 0, 0}};
    bool failed = body(f);
    return failed ? s.text + "<error>" : s.text;
}

// Calls Debug<T>::fmt directly, with no format string or argument array involved, so a wrong
// result points at the builders or the specialization.
template <class T>
std::string debug(const T& v, bool pretty) {
    return with(pretty, [&](Formatter& f) { return core::fmt::Debug<T>::fmt(&v, f); });
}

TEST(Builders, Forms) {
    struct Case {
        // plain_want holds the expected text in both tables, the pretty one included.
        std::string got, plain_want;
    };
    Point p{1, 2};
    Case plain[] = {
        {debug(p, false), "Point { x: 1, y: 2 }"},
        {debug(Pair{5}, false), "(5,)"},
        {debug(Pairs{{1}, {2}, 1}, false), "{1: 2}"},
        {debug(Pairs{{1, 3}, {2, 4}, 2}, false), "{1: 2, 3: 4}"},
        {with(false, [](Formatter& f) { return f.debug_tuple_field1_finish("Some", core::panicking::debug_object(5)); }),
         "Some(5)"},
        {with(false, [](Formatter& f) { return f.debug_tuple("T").field(1).field(2).finish(); }), "T(1, 2)"},
        {with(false, [](Formatter& f) { return f.debug_tuple("").field(1).field(2).finish(); }), "(1, 2)"},
        {with(false, [](Formatter& f) { return f.debug_list().entry(1).entry(2).finish(); }), "[1, 2]"},
        {with(false, [](Formatter& f) { return f.debug_list().finish(); }), "[]"},
        {with(false, [](Formatter& f) { return f.debug_list().entry(1).finish_non_exhaustive(); }), "[1, ..]"},
        {with(false, [](Formatter& f) { return f.debug_list().finish_non_exhaustive(); }), "[..]"},
        {with(false, [](Formatter& f) { return f.debug_set().entry(1).finish_non_exhaustive(); }), "{1, ..}"},
        {with(false, [](Formatter& f) { return f.debug_map().finish_non_exhaustive(); }), "{..}"},
        {with(false, [](Formatter& f) { return f.debug_struct("Unit").finish(); }), "Unit"},
        {with(false, [](Formatter& f) { return f.debug_struct("S").finish_non_exhaustive(); }), "S { .. }"},
        {with(false, [](Formatter& f) { return f.debug_struct("S").field("a", 1).finish_non_exhaustive(); }),
         "S { a: 1, .. }"},
        {with(false, [](Formatter& f) { return f.debug_tuple("T").finish_non_exhaustive(); }), "T(..)"},
        {with(false, [](Formatter& f) { return f.debug_tuple("T").field(1).finish_non_exhaustive(); }), "T(1, ..)"},
        {with(false, [](Formatter& f) {
             // The array is local to the lambda, so the list has to be finished before the lambda
             // returns, as the slice only points at it.
             u8 b[] = {1, 2, 255};
             return f.debug_list().entries(core::Slice<u8>{b, 3}).finish();
         }),
         "[1, 2, 255]"},
    };
    for (auto& c : plain) EXPECT_EQ(c.got, c.plain_want) << "row " << &c - plain;

    // With entries present, each one takes its own line and ends in a comma, while the closing
    // ".." has none. Without fields a struct stays on one line even here: "Unit" or "S { .. }". In
    // the Line row, x is indented by 8 spaces, 4 from each of the two nested structs.
    Case pretty[] = {
        {debug(p, true), "Point {\n    x: 1,\n    y: 2,\n}"},
        {debug(Pair{5}, true), "(\n    5,\n)"},
        {debug(Pairs{{1}, {2}, 1}, true), "{\n    1: 2,\n}"},
        {debug(Line{{1, 2}, {3, 4}}, true),
         "Line {\n    a: Point {\n        x: 1,\n        y: 2,\n    },\n    b: Point {\n        x: 3,\n        y: 4,\n    },\n}"},
        {with(true, [](Formatter& f) { return f.debug_list().entry(1).entry(2).finish(); }), "[\n    1,\n    2,\n]"},
        {with(true, [](Formatter& f) { return f.debug_struct("Unit").finish(); }), "Unit"},
        {with(true, [](Formatter& f) { return f.debug_struct("S").finish_non_exhaustive(); }), "S { .. }"},
        {with(true, [](Formatter& f) { return f.debug_struct("S").field("a", 1).finish_non_exhaustive(); }),
         "S {\n    a: 1,\n    ..\n}"},
        {with(true, [](Formatter& f) { return f.debug_list().entry(1).finish_non_exhaustive(); }),
         "[\n    1,\n    ..\n]"},
        // lines of an entry are indented, the text after its last newline too
        {debug(Multi{"a\n\nb"}, false), "a\n\nb"},
        {with(true, [](Formatter& f) { return f.debug_list().entry(Multi{"a\n\nb"}).finish(); }),
         "[\n    a\n    \n    b,\n]"},
    };
    for (auto& c : pretty) EXPECT_EQ(c.got, c.plain_want) << "row " << &c - pretty;
}

TEST(Builders, FailureIsSticky) {
    // The sink fails at its second call: later fields write nothing, finish
    // reports the failure although "}" could be written.
    auto body = [](Formatter& f) { return f.debug_struct("P").field("x", 1).field("y", 2).finish(); };
    // Call 0 writes "P" and call 1 fails, so the opening brace is already missing from the result.
    EXPECT_EQ(with(false, body, 1), "P<error>");
    // A map entry after a failure neither writes nor panics.
    auto map = [](Formatter& f) { return f.debug_map().entry(1, 2).key(3).key(4).finish(); };
    // Here call 0 writes "{" and the first key fails. On a working sink key(3).key(4) would panic,
    // as the first row of MapMisusePanics shows, so the failure has to be checked before the
    // misuse.
    EXPECT_EQ(with(false, map, 1), "{<error>");
}

// Drives the adapter directly. The indent is written when the next text arrives rather than right
// after a newline, and on_newline carries that pending state from one call to the next.
TEST(PadAdapter, IndentsEveryLineStart) {
    Sink s;
    // Starts true so that the very first line is indented as well.
    bool on_newline = true;
    core::fmt::builders::PadAdapter pad{&s, &core::fmt::write_vtable<Sink>, &on_newline};
    ASSERT_FALSE(pad.write_str(Str("a\n\nb", 4)));
    EXPECT_EQ(s.text, "    a\n    \n    b");
    EXPECT_FALSE(on_newline);
    // An empty string writes nothing and leaves on_newline false; the newline after it sets the
    // flag, and 'c' then receives the indent.
    ASSERT_FALSE(pad.write_str(Str("", 0)));
    ASSERT_FALSE(pad.write_char('\n'));
    ASSERT_FALSE(pad.write_char('c'));
    EXPECT_EQ(s.text, "    a\n    \n    b\n    c");
}

TEST(Builders, MapMisusePanics) {
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing, and it lets all
        // rows share one type.
        std::string (*run)();
        const char* message;
    };
    // None of the rows sets fail_at: an earlier write failure would suppress the panic under test.
    // The last row shows that finish_non_exhaustive rejects a dangling key just as finish does.
    Case cases[] = {
        {[] { return with(false, [](Formatter& f) { return f.debug_map().key(1).key(2).finish(); }); },
         "attempted to begin a new map entry without completing the previous one"},
        {[] { return with(false, [](Formatter& f) { return f.debug_map().value(1).finish(); }); },
         "attempted to format a map value before its key"},
        {[] { return with(false, [](Formatter& f) { return f.debug_map().key(1).finish(); }); },
         "attempted to finish a map with a partial entry"},
        {[] { return with(true, [](Formatter& f) { return f.debug_map().key(1).finish_non_exhaustive(); }); },
         "attempted to finish a map with a partial entry"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        auto r = kelm_test::catch_unwind(c.run);
        // Leaves the test on failure, so error() is read only from a result that holds a panic.
        ASSERT_TRUE(r.is_err());
        Str msg = kelm_test::payload_text(r.error());
        EXPECT_EQ(std::string(msg.c_ptr(), msg.len), c.message);
    }
}

TEST(Builders, FieldCountMismatchPanics) {
    auto r = kelm_test::catch_unwind([] {
        return with(false, [](Formatter& f) {
            // Two names against one value: the panic message reports the name count as left and
            // the value count as right, so swapping the operands in the check would break the
            // expected text.
            Str names[2] = {Str("a"), Str("b")};
            core::panicking::DebugObject values[1] = {core::panicking::debug_object(1)};
            return f.debug_struct_fields_finish("S", {names, 2}, {values, 1});
        });
    });
    ASSERT_TRUE(r.is_err());
    Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len), "assertion `left == right` failed\n  left: 2\n right: 1");
}

}  // namespace
