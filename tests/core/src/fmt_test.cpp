// The write loop, the padding routines, formatted parts and the pointer form.
#include <core/fmt.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/num/imp/fmt.hpp>

#include "fmt_sink.hpp"

using core::Str;
using core::fmt::Arguments;
using core::fmt::FormatArgument;
using core::fmt::FormattingOptions;
using fmt_test::render;
using fmt_test::run;
using fmt_test::Sink;

namespace {

// Exercises the formatting layer with hand-encoded templates, options and parts instead of only
// format strings. A template is a byte vector walked by fmt_test::write, which calls the functions
// in the argument array; Sink collects the text, counts the calls and can fail at a chosen one.
// Formatting functions return true for failure, so success is checked with EXPECT_FALSE. An
// Arguments built by raw holds bare pointers, so the vector and the array must outlive it.
Arguments raw(const std::vector<u8>& t, const FormatArgument* args) {
    return Arguments{t.data(), reinterpret_cast<usize>(args)};
}
// Puts a number where an argument normally keeps its function. Such an entry may only be read as a
// count, never called by a placeholder.
FormatArgument count_arg(usize word) { return FormatArgument{nullptr, reinterpret_cast<core::fmt::FormatFn>(word)}; }

// A formatting function that records the options it was given.
FormattingOptions seen;
// Ignores the value and overwrites the shared seen on each call, so a test sees the options of the
// last placeholder only. The "#" proves that the call took place.
bool record(const void*, core::fmt::Formatter& f) {
    seen = f.options;
    return f.write_str(Str("#", 1));
}
// Fails without writing, which separates a failing formatting function from a failing sink.
bool fail_fn(const void*, core::fmt::Formatter&) { return true; }

TEST(Write, EmptyAndStaticForms) {
    std::vector<u8> end{0x00};
    Sink s;
    EXPECT_FALSE(fmt_test::write(s, raw(end, nullptr)));
    EXPECT_EQ(s.str_calls + s.char_calls, 0);

    Sink z;
    // With 1 in place of an argument pointer, the bytes are not walked as a template: no character
    // of "x" is printed, yet one write is made.
    EXPECT_FALSE(fmt_test::write(z, Arguments{reinterpret_cast<const u8*>("x"), 1}));
    EXPECT_EQ(z.str_calls, 1);  // one write_str of zero bytes
    EXPECT_EQ(z.text, "");
}

TEST(Write, LongLiteralsAreOneWrite) {
    for (usize n : {128u, 65535u}) {
        SCOPED_TRACE(testing::Message() << "literal of " << n << " bytes");
        // 0x80 introduces a literal whose length follows in two bytes, low byte first: 128 is
        // encoded as 80 80 00. The shorter form uses the length itself as its first byte, so it
        // cannot express 128, and 65535 is the most that two bytes hold.
        std::vector<u8> t{0x80, static_cast<u8>(n), static_cast<u8>(n >> 8)};
        for (usize i = 0; i < n; i++) t.push_back(static_cast<u8>('a' + i % 26));
        t.push_back(0x00);
        Sink s;
        ASSERT_FALSE(fmt_test::write(s, raw(t, nullptr)));
        EXPECT_EQ(s.str_calls, 1);
        EXPECT_EQ(s.text.size(), n);
        EXPECT_EQ(s.text.substr(0, 3), "abc");
    }
}

TEST(Write, ArgumentIndexAndCounts) {
    u32 v[4] = {10, 11, 12, 13};
    FormatArgument args[4];
    for (int i = 0; i < 4; i++) args[i] = {&v[i], &core::fmt::Display<u32>::fmt};
    // SPEC_ARG_INDEX 2, then a plain placeholder takes argument 3.
    std::vector<u8> t{0xC8, 0x02, 0x00, 0x01, ',', 0xC0, 0x00};
    // 0xC8 carries its index in two bytes, low first, then come a one-byte literal and a bare
    // placeholder 0xC0. The walk continues from the index just used, so v[2] is followed by v[3],
    // not by v[0].
    EXPECT_EQ(render(raw(t, args)), "12,13");

    // Width from a CountArgument: only its low 16 bits count; bit 6 of the
    // class byte is never consulted (0x93 reads as 0xD3).
    FormatArgument cargs[2] = {{nullptr, &record}, count_arg(0xFFFF0000'00070005ull)};
    cargs[0].value = &v[0];
    // After the class byte come four bytes of options, low first, giving 0x08000030, then the
    // index 1 of the argument holding the width. That word ends in 0005, so the width is 5; the 7
    // just above the low 16 bits must not leak in.
    for (u8 cls : {u8{0xD3}, u8{0x93}}) {
        SCOPED_TRACE(testing::Message() << "class byte 0x" << std::hex << int(cls));
        std::vector<u8> w{cls, 0x30, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00};
        // Cleared so that values recorded in the previous pass cannot satisfy the checks.
        seen = {};
        EXPECT_EQ(render(raw(w, cargs)), "#");
        EXPECT_EQ(seen.width, 5);
        EXPECT_EQ(seen.option_bits, 0x08000030u);
    }
    FormatArgument zero[2] = {{&v[0], &record}, count_arg(0)};
    std::vector<u8> w{0xD3, 0x30, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00};
    seen = {};
    render(raw(w, zero));
    EXPECT_EQ(seen.width, 0);

    // Fields absent: DEFAULT_OPTIONS, width 0, precision 0 even after a
    // placeholder that set them.
    std::vector<u8> t2{0xC7, 0x2A, 0, 0, 0x18, 9, 0, 4, 0, 0xC8, 0, 0, 0x00};
    // The first placeholder sets options 0x1800002A, width 9 and precision 4; the second names
    // argument 0 again without any of these. Since record keeps the last call, the checks see the
    // second one.
    FormatArgument one[1] = {{&v[0], &record}};
    render(raw(t2, one));
    EXPECT_EQ(seen.option_bits, core::fmt::DEFAULT_OPTIONS);
    EXPECT_EQ(seen.width, 0);
    EXPECT_EQ(seen.precision, 0);
}

TEST(Write, FailureStopsTheWalk) {
    int calls = 0;
    // The unary plus turns the lambda into the plain function pointer that FormatArgument stores.
    // The value pointer leads to the counter, and casting const away is valid because calls itself
    // is not const.
    auto counting = +[](const void* p, core::fmt::Formatter& f) {
        ++*static_cast<int*>(const_cast<void*>(p));
        return f.write_str(Str("v", 1));
    };
    FormatArgument args[2] = {{&calls, counting}, {&calls, counting}};
    std::vector<u8> t{0x02, 'a', 'b', 0xC0, 0x02, 'c', 'd', 0xC0, 0x00};

    Sink first;
    first.fail_at = 0;  // the first literal fails: no function is called
    EXPECT_TRUE(fmt_test::write(first, raw(t, args)));
    EXPECT_EQ(calls, 0);

    Sink later;
    later.fail_at = 2;  // "ab", "v", then "cd" fails
    EXPECT_TRUE(fmt_test::write(later, raw(t, args)));
    EXPECT_EQ(later.text, "abv");
    EXPECT_EQ(calls, 1);

    FormatArgument failing[2] = {{nullptr, &fail_fn}, {&calls, counting}};
    Sink s;
    EXPECT_TRUE(fmt_test::write(s, raw(t, failing)));
    EXPECT_EQ(s.text, "ab");
    // Still 1 from the write before, as the counter is not reset: the failure of the first
    // argument ends the walk before the second.
    EXPECT_EQ(calls, 1);

    // A template's last literal run, short or long form, is its last write:
    // its failure is the request's, and nothing follows it.
    struct Case {
        const char* name;
        std::vector<u8> t;
        int fail_at;
        bool failed;
        const char* text;
    };
    // A fail_at of -1 lets every call succeed. Where a placeholder comes first, its "v" is call 0
    // and the literal is call 1, so failing at 1 leaves just "v".
    const Case ends[] = {
        {"short, written", {0xC0, 0x02, 'c', 'd', 0x00}, -1, false, "vcd"},
        {"short, fails", {0xC0, 0x02, 'c', 'd', 0x00}, 1, true, "v"},
        {"long, written", {0xC0, 0x80, 0x03, 0x00, 'x', 'y', 'z', 0x00}, -1, false, "vxyz"},
        {"long, fails", {0xC0, 0x80, 0x03, 0x00, 'x', 'y', 'z', 0x00}, 1, true, "v"},
        {"alone, fails", {0x02, 'c', 'd', 0x00}, 0, true, ""},
    };
    for (const Case& c : ends) {
        Sink e;
        e.fail_at = c.fail_at;
        EXPECT_EQ(fmt_test::write(e, raw(c.t, args)), c.failed) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
    }
}

// A width of 20 would put 17 spaces before 1-2 if it applied to the nested request. Debug adds no
// quotes either.
TEST(Write, NestedRequestIgnoresOuterOptions) {
    EXPECT_EQ(render(core::fmt::format_args<"[{:>20}]">(core::fmt::format_args<"{}-{}">(1, 2))), "[1-2]");
    Arguments inner = core::fmt::format_args<"static">();
    EXPECT_EQ(render(core::fmt::format_args<"[{:?}]">(inner)), "[static]");
}

TEST(Write, ErrorForms) {
    core::fmt::Error e;
    // The message has 45 characters, so width 50 adds five spaces. Display obeys width and
    // precision, while Debug writes the bare name.
    std::string padded = render(core::fmt::format_args<"{:>50}">(e));
    EXPECT_EQ(padded, "     an error occurred when formatting an argument");
    EXPECT_EQ(render(core::fmt::format_args<"{:>50?}">(e)), "Error");
    EXPECT_EQ(render(core::fmt::format_args<"{:.8}">(e)), "an error");
}

TEST(Pad, TextAndIntegerAlignment) {
    struct Case {
        std::string got, want;
    };
    // Text goes left by default and numbers right. When centring leaves an odd count, the extra
    // fill goes to the right: "ab" in width 7 gets two before and three after. Zero padding goes
    // behind the sign and prefix, ordinary fill in front of them.
    Case cases[] = {
        {render(core::fmt::format_args<"{:^5}">("abc")), " abc "},
        {render(core::fmt::format_args<"{:^6}">("abc")), " abc  "},
        {render(core::fmt::format_args<"{:5}">("abc")), "abc  "},
        {render(core::fmt::format_args<"{:5}">(42)), "   42"},
        {render(core::fmt::format_args<"{:<5}|">(42)), "42   |"},
        {render(core::fmt::format_args<"{:^5}|">(42)), " 42  |"},
        {render(core::fmt::format_args<"{:-^7}">("ab")), "--ab---"},
        {render(core::fmt::format_args<"{:.2}">("héllo")), "hé"},
        {render(core::fmt::format_args<"{:.10}">("héllo")), "héllo"},
        {render(core::fmt::format_args<"[{:.0}]">("héllo")), "[]"},
        {render(core::fmt::format_args<"[{:3.0}]">("héllo")), "[   ]"},
        {render(core::fmt::format_args<"{:>3}">("é")), "  é"},
        {render(core::fmt::format_args<"{:→>3}">("a")), "→→a"},
        // a long text is counted by characters, not bytes
        {render(core::fmt::format_args<"{:>34}|">("ééééééééééééééééééééééééééééééé")), "   ééééééééééééééééééééééééééééééé|"},
        {render(core::fmt::format_args<"{:04}">(-5)), "-005"},
        {render(core::fmt::format_args<"{:+}">(5)), "+5"},
        {render(core::fmt::format_args<"{:+}">(0)), "+0"},
        {render(core::fmt::format_args<"{:#08x}">(255)), "0x0000ff"},
        {render(core::fmt::format_args<"{:*<#08x}">(255)), "0x0000ff"},  // zero padding ignores fill and align
        {render(core::fmt::format_args<"{:x}">(255)), "ff"},             // prefix only under '#'
        {render(core::fmt::format_args<"{:>+#7x}">(255)), "  +0xff"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

TEST(Pad, FillCharactersAreWrittenOneByOne) {
    Sink s;
    ASSERT_FALSE(fmt_test::write(s, core::fmt::format_args<"{:→^6}">("ab")));
    EXPECT_EQ(s.char_calls, 4);
    EXPECT_EQ(s.str_calls, 1);
    EXPECT_EQ(s.text, "→→ab→→");
}

using core::num::imp::fmt::Formatted;
using core::num::imp::fmt::Part;

// The precision 7 is there to be compared afterwards: together with the bits and width it shows
// that padding hands the formatter back with its options unchanged.
std::string parts(Formatted n, u32 bits, u16 width) {
    Sink s;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<Sink>, {bits, width, 7}};
    if (f.pad_formatted_parts(n)) return "<error>";
    EXPECT_EQ(f.options.option_bits, bits);
    EXPECT_EQ(f.options.width, width);
    EXPECT_EQ(f.options.precision, 7);
    return s.text;
}

TEST(FormattedParts, Padding) {
    const u8 one[] = {'1'}, dot5[] = {'.', '5'};
    Part p[] = {Part::byte_run(one, 1), Part::byte_run(dot5, 2)};
    // Sign and parts make four characters, so width 7 leaves three to fill: zeros go after the
    // minus, stars before it.
    Formatted neg{Str("-", 1), {p, 2}};
    u32 zero = core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_ZERO_PAD | core::fmt::OPT_HAS_WIDTH;
    u32 right_star = 0x20000000 | '*' | core::fmt::OPT_HAS_WIDTH;
    EXPECT_EQ(parts(neg, zero, 7), "-0001.5");
    EXPECT_EQ(parts(neg, right_star, 7), "***-1.5");
    EXPECT_EQ(parts(neg, right_star, 4), "-1.5");  // length equals width
    EXPECT_EQ(parts(neg, core::fmt::DEFAULT_OPTIONS, 0), "-1.5");

    // The empty zero run makes no call, while decimal(0) still writes its digit.
    Part zeros[] = {Part::zero_run(130), Part::zero_run(0), Part::decimal(0), Part::decimal(10000)};
    Sink s;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<Sink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    ASSERT_FALSE(f.pad_formatted_parts(Formatted{Str("", 0), {zeros, 4}}));
    EXPECT_EQ(s.text, std::string(130, '0') + "0" + "10000");
    EXPECT_EQ(s.str_calls, 5);  // 64 + 64 + 2 zeros, then the two numbers

    // A sink failing at any of the sign's and the parts' calls ends the
    // writing there: nothing after it is written.
    const u8 dot[] = {'.'};
    // These make six calls, counting from 0: the sign, 42, the dot, 64 zeros, the other 6 zeros
    // and 7. Entry at of upto is the text written before the call that fails.
    Part mixed[] = {Part::decimal(42), Part::byte_run(dot, 1), Part::zero_run(70), Part::decimal(7)};
    const std::string whole = "-42." + std::string(70, '0') + "7";
    const std::string upto[] = {"", "-", "-42", "-42.", "-42." + std::string(64, '0'), whole.substr(0, whole.size() - 1)};
    for (int at = 0; at < 6; at++) {
        Sink failing;
        failing.fail_at = at;
        core::fmt::Formatter g{&failing, &core::fmt::write_vtable<Sink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
        EXPECT_TRUE(g.pad_formatted_parts(Formatted{Str("-", 1), {mixed, 4}})) << "failing call " << at;
        EXPECT_EQ(failing.text, upto[at]) << "failing call " << at;
    }
}

std::string ptr(usize addr, u32 bits, u16 width) {
    Sink s;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<Sink>, {bits, width, 3}};
    if (core::fmt::pointer_fmt_inner(addr, f)) return "<error>";
    EXPECT_EQ(f.options.option_bits, bits);
    EXPECT_EQ(f.options.width, width);
    return s.text;
}

TEST(Pointer, Forms) {
    // The alternate form fills with zeros after the prefix, to all sixteen digits unless a width
    // is given: width 10 leaves eight digits. Without it, a width pads with spaces in front.
    u32 d = core::fmt::DEFAULT_OPTIONS, alt = d | core::fmt::OPT_ALTERNATE, w = core::fmt::OPT_HAS_WIDTH;
    EXPECT_EQ(ptr(0x1234, d, 0), "0x1234");
    EXPECT_EQ(ptr(0x1234, alt, 0), "0x0000000000001234");
    EXPECT_EQ(ptr(0x1234, alt | w, 10), "0x00001234");
    EXPECT_EQ(ptr(0x1234, d | w, 10), "    0x1234");
    EXPECT_EQ(ptr(0, d, 0), "0x0");
    EXPECT_EQ(ptr(~usize{0}, alt, 0), "0xffffffffffffffff");
}

}  // namespace
