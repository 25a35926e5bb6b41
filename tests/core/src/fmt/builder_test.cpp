// The compile-time format-string builder: exact template bytes, argument
// array layout and the no-placeholder form.
#include <core/fmt/builder.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <initializer_list>

#include "fmt_sink.hpp"

using fmt_test::render;

namespace {

template <auto T>
std::vector<u8> bytes_of() {
    return std::vector<u8>(T.bytes, T.bytes + sizeof(T.bytes));
}

std::vector<u8> concat(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<u8> text(const char* s) { return std::vector<u8>(s, s + std::char_traits<char>::length(s)); }

TEST(Builder, TemplateBytes) {
    struct Case {
        const char* name;
        std::vector<u8> got, want;
    };
    Case cases[] = {
        {"panic line", bytes_of<KELM_FMT_TEMPLATE("\nthread '{}' ({}) panicked at {}:\n{}\n")>(),
         concat({{0x09}, text("\nthread '"), {0xC0, 0x03}, text("' ("), {0xC0, 0x0E}, text(") panicked at "),
                 {0xC0, 0x02}, text(":\n"), {0xC0, 0x01}, text("\n"), {0x00}})},
        {"failed printing", bytes_of<KELM_FMT_TEMPLATE("failed printing to {}: {}")>(),
         concat({{0x13}, text("failed printing to "), {0xC0, 0x02}, text(": "), {0xC0, 0x00}})},
        {"duration fraction", bytes_of<KELM_FMT_TEMPLATE(".{:0<1$}")>(),
         {0x01, '.', 0xD3, 0x30, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00}},
        {"escaped byte", bytes_of<KELM_FMT_TEMPLATE("\\x{:02X}")>(),
         {0x02, '\\', 'x', 0xC3, 0x20, 0x00, 0x00, 0x69, 0x02, 0x00, 0x00}},
        {"type id", bytes_of<KELM_FMT_TEMPLATE("TypeId({:#034x})")>(),
         concat({{0x07}, text("TypeId("), {0xC3, 0x20, 0x00, 0x80, 0x69, 0x22, 0x00, 0x01}, text(")"), {0x00}})},
        // Every option field: fill U+2192, centre, '+', '#', precision.
        {"all options", bytes_of<KELM_FMT_TEMPLATE("{:→^+#7.3}")>(),
         {0xC7, 0x92, 0x21, 0xA0, 0x58, 0x07, 0x00, 0x03, 0x00, 0x00}},
        {"minus and debug hex", bytes_of<KELM_FMT_TEMPLATE("{:-X?}")>(), {0xC1, 0x20, 0x00, 0x40, 0x64, 0x00}},
        // Argument 0 twice in two forms: two array entries, the second
        // selected through the running index.
        {"index reuse", bytes_of<KELM_FMT_TEMPLATE("{0}{0:?}{0}")>(), {0xC0, 0xC0, 0xC8, 0x00, 0x00, 0x00}},
        // ".*": the count comes first among the values but after them in
        // the array.
        {"star precision", bytes_of<KELM_FMT_TEMPLATE("{:.*}|{}")>(),
         {0xE5, 0x20, 0x00, 0x00, 0x70, 0x02, 0x00, 0x01, '|', 0xC0, 0x00}},
        {"escaped braces", bytes_of<KELM_FMT_TEMPLATE("{{{}}}")>(), {0x01, '{', 0xC0, 0x01, '}', 0x00}},
        {"empty", bytes_of<KELM_FMT_TEMPLATE("")>(), {0x00}},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The worked requests rendered: the bytes above drive the walker to the
// texts the library's messages need.
TEST(Builder, WorkedExamplesRender) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    Case cases[] = {
        {"failed printing",
         render(core::fmt::format_args<"failed printing to {}: {}">(core::Str("stdout"), core::Str("Broken pipe"))),
         "failed printing to stdout: Broken pipe"},
        // Left-aligned, filled with '0' up to the count argument.
        {"duration fraction", render(core::fmt::format_args<".{:0<1$}">(core::Str("5"), 3)), ".500"},
        {"duration fraction, text longer than the count",
         render(core::fmt::format_args<".{:0<1$}">(core::Str("25"), 1)), ".25"},
        {"escaped byte", render(core::fmt::format_args<"\\x{:02X}">(u8{0x0a})), "\\x0A"},
        {"type id", render(core::fmt::format_args<"TypeId({:#034x})">(u128{0xbeef})),
         "TypeId(0x" + std::string(28, '0') + "beef)"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

namespace b = core::fmt::builder;

// A string the builder rejects fails to compile; the concept turns that
// failure into a value the test can check.
template <b::Literal S>
concept Compiles = requires {
    typename std::integral_constant<usize, b::parse<b::Literal<sizeof(S.s)>::size>(S.s).nb>;
};

TEST(Builder, RejectsMalformedStringsAndCountsTheValuesItNeeds) {
    static_assert(Compiles<"{}{{}}{0:>+#08.3x?}{:.*}{:1$}">);
    static_assert(!Compiles<"{">);
    static_assert(!Compiles<"}">);
    static_assert(!Compiles<"{:q}">);
    static_assert(!Compiles<"{name}">);
    static_assert(!Compiles<"{:.}">);
    static_assert(!Compiles<"{:70000}">);
    static_assert(!Compiles<"{0:0$}">);   // argument 0 both value and width
    static_assert(!Compiles<"{:.*}{0}">);  // the count taken by ".*" also shown
    // args() takes exactly n_values values and rejects a gap in the indices:
    // "{1}" with one value is an index out of range, "{0}{2}" leaves 1 unused.
    static_assert(KELM_FMT_TEMPLATE("{1}").n_values == 2);
    static_assert(KELM_FMT_TEMPLATE("{}{}").n_values == 2);
    static_assert(KELM_FMT_TEMPLATE("{:.*}").n_values == 2);
    static_assert(KELM_FMT_TEMPLATE("{0:1$}").n_values == 2);
    static_assert(KELM_FMT_TEMPLATE("{0}{2}").unused_value);
    static_assert(!KELM_FMT_TEMPLATE("{1}{0}").unused_value);
    static_assert(KELM_FMT_TEMPLATE("text").n_values == 0);
    SUCCEED();
}

TEST(Builder, LiteralRunLengths) {
    // Up to 127 bytes: one short run; from 128: the long form with a u16 length.
#define S16 "0123456789abcdef"
    constexpr auto t127 = KELM_FMT_TEMPLATE(S16 S16 S16 S16 S16 S16 S16 "0123456789abcde");
    constexpr auto t128 = KELM_FMT_TEMPLATE(S16 S16 S16 S16 S16 S16 S16 S16 "{}");
#undef S16
    static_assert(sizeof(t127.bytes) == 1 + 127 + 1 && t127.bytes[0] == 127);
    static_assert(t127.is_static && t127.text_offset == 1 && t127.text_len == 127);
    static_assert(sizeof(t128.bytes) == 3 + 128 + 2);
    static_assert(t128.bytes[0] == 0x80 && t128.bytes[1] == 128 && t128.bytes[2] == 0);
    static_assert(t128.bytes[131] == 0xC0 && t128.bytes[132] == 0x00);
    SUCCEED();
}

TEST(Builder, StaticForm) {
    core::fmt::Arguments a = core::fmt::format_args<"no {{placeholder}} here">();
    ASSERT_EQ(a.args & 1, 1u);
    EXPECT_EQ(a.args >> 1, 21u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.template_), a.args >> 1), "no {placeholder} here");
    core::fmt::Arguments empty = core::fmt::format_args<"">();
    EXPECT_EQ(empty.args, 1u);
}

TEST(Builder, ArgumentLayout) {
    constexpr auto t = KELM_FMT_TEMPLATE("{1:x} {0} {1:x} {2:.3$}");
    static_assert(t.n_values == 4);
    static_assert(t.n_slots == 4);
    // value slots in order of first use, then the counts
    static_assert(t.slots[0].src == 1 && t.slots[0].kind == core::fmt::builder::Kind::LowerHex);
    static_assert(t.slots[1].src == 0 && t.slots[1].kind == core::fmt::builder::Kind::Display);
    static_assert(t.slots[2].src == 2);
    static_assert(t.slots[3].src == 3 && t.slots[3].kind == core::fmt::builder::Kind::Count);
    SUCCEED();
}

TEST(Builder, Renders) {
    int len = 3;
    usize index = 7;
    EXPECT_EQ(render(core::fmt::format_args<"the len is {} but the index is {}">(len, index)),
              "the len is 3 but the index is 7");
    EXPECT_EQ(render(core::fmt::format_args<"[{:>8}|{:<4}|{:^5}]">(42, "ab", 'x' == 'x')),
              "[      42|ab  |true ]");
    EXPECT_EQ(render(core::fmt::format_args<"{1}-{0}-{1:#x}">(1, 255)), "255-1-0xff");
    EXPECT_EQ(render(core::fmt::format_args<"{:.*}|{:>3$}|">(2, core::Str("héllo"), U'é', 4)), "hé|   é|");
    // A prepared (value, function) pair and a nested request.
    u32 v = 0xab;
    core::fmt::FormatArgument pre{&v, &core::fmt::UpperHex<u32>::fmt};
    EXPECT_EQ(render(core::fmt::format_args<"<{:#}>">(pre)), "<0xAB>");
    EXPECT_EQ(render(core::fmt::format_args<"[{}]">(core::fmt::format_args<"{}+{}">(1, 2))), "[1+2]");
}

}  // namespace
