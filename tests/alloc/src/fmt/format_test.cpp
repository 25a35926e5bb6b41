// Rendering a request into a String: the capacity estimate, the result and
// the panic when a formatting function fails on its own.
#include <alloc/fmt/format.hpp>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>

#include <string>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/panic/location.hpp>

using core::fmt::Arguments;
using core::fmt::FormatArgument;

namespace {

std::string str(const alloc::string::String& s) { return std::string(s.as_str().c_ptr(), s.len()); }

TEST(FormatInner, CapacityEstimate) {
    std::vector<u8> sixteen{0xC0, 16};
    for (int i = 0; i < 16; i++) sixteen.push_back('a');
    sixteen.push_back(0);
    std::vector<u8> fifteen{0xC0, 15};
    for (int i = 0; i < 15; i++) fifteen.push_back('a');
    fifteen.push_back(0);
    std::vector<u8> literals{3, 'a', 'b', 'c', 0x80, 200, 0};
    literals.insert(literals.end(), 200, 'x');
    literals.push_back(0);
    // fields are skipped by their sizes: 0xFF carries 4 + 2 + 2 + 2 bytes
    std::vector<u8> fields{0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20};
    fields.insert(fields.end(), 20, 'a');
    fields.push_back(0);
    struct Case {
        const char* name;
        Arguments args;
        usize want;
    };
    static constexpr auto PANIC_LINE = KELM_FMT_TEMPLATE("\nthread '{}' ({}) panicked at {}:\n{}\n");
    static const u8 end[] = {0}, one[] = {0xC0, 0}, two[] = {0xC0, 0xC0, 0};
    Case cases[] = {
        {"panic line", Arguments{PANIC_LINE.bytes, 8}, 58},
        {"empty template", Arguments{end, 8}, 0},
        {"one placeholder", Arguments{one, 8}, 0},
        {"two placeholders", Arguments{two, 8}, 0},
        {"placeholder then 16 bytes", Arguments{sixteen.data(), 8}, 32},
        {"placeholder then 15 bytes", Arguments{fifteen.data(), 8}, 0},
        {"literals only, template form", Arguments{literals.data(), 8}, 406},
        {"field bytes skipped", Arguments{fields.data(), 8}, 40},
        {"static form", core::fmt::format_args<"forty-two bytes of constant message text!!">(), 42},
    };
    for (auto& c : cases) EXPECT_EQ(alloc::fmt::format::estimated_capacity(c.args), c.want) << c.name;
    EXPECT_EQ((core::fmt::format_args<"forty-two bytes of constant message text!!">().args), 85u);
}

TEST(FormatInner, Renders) {
    static constexpr char file[] = "src/main.k";
    core::panic::location::Location loc{core::Str(file, 10), 3, 5};
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<
                                                               "\nthread '{}' ({}) panicked at {}:\n{}\n">(
        core::Str("main"), 42, loc, core::Str("boom")));
    EXPECT_EQ(str(s), "\nthread 'main' (42) panicked at src/main.k:3:5:\nboom\n");
    EXPECT_EQ(s.capacity(), 58u);

    static const u8 end[] = {0};
    alloc::string::String empty = alloc::fmt::format::format_inner(Arguments{end, 8});
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);

    // Growth past the estimate.
    alloc::string::String grown = alloc::fmt::format::format_inner(core::fmt::format_args<"{}{:>40}">(1, 2));
    EXPECT_EQ(str(grown), "1" + std::string(39, ' ') + "2");
}

bool failing(const void*, core::fmt::Formatter&) { return true; }

TEST(FormatInner, FailingFormatterPanics) {
    FormatArgument a{nullptr, &failing};
    auto r = kelm_test::catch_unwind([&] { alloc::fmt::format::format_inner(core::fmt::format_args<"x{}">(a)); });
    ASSERT_TRUE(r.is_err());
    core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len),
              "a formatting trait implementation returned an error when the underlying stream did not: Error");
}

}  // namespace
