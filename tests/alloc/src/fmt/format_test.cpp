// Rendering a request into a String: the capacity estimate, the result and
// the panic when a formatting function fails on its own.
#include <alloc/fmt/format.hpp>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <catch_unwind.hpp>

#include <string>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/panic/location.hpp>

using core::fmt::Arguments;
using core::fmt::FormatArgument;

namespace {

using kelm_test::std_string;

bool nothing(const void*, core::fmt::Formatter&) { return false; }

// The String is allocated once at the estimate; placeholders that write
// nothing leave the capacity as it was allocated.
TEST(FormatInner, CapacityEstimate) {
    std::vector<u8> sixteen{0xC0, 16};
    sixteen.insert(sixteen.end(), 16, 'a');
    sixteen.push_back(0);
    std::vector<u8> fifteen{0xC0, 15};
    fifteen.insert(fifteen.end(), 15, 'a');
    fifteen.push_back(0);
    std::vector<u8> literals{3, 'a', 'b', 'c', 0x80, 200, 0};
    literals.insert(literals.end(), 200, 'x');
    literals.push_back(0);
    // The field bytes of 0xCF (4 + 2 + 2 + 2) are skipped, not counted.
    std::vector<u8> fields{0xCF, 0x20, 0, 0, 0x60, 1, 0, 2, 0, 0, 0, 20};
    fields.insert(fields.end(), 20, 'a');
    fields.push_back(0);
    static constexpr auto PANIC_LINE = KELM_FMT_TEMPLATE("\nthread '{}' ({}) panicked at {}:\n{}\n");
    static const u8 end[] = {0}, one[] = {0xC0, 0}, two[] = {0xC0, 0xC0, 0};
    FormatArgument args[4];
    for (auto& a : args) a = {nullptr, &nothing};
    auto form = [&](const u8* t) { return Arguments{t, reinterpret_cast<usize>(args)}; };
    struct Case {
        const char* name;
        Arguments args;
        usize want;
    };
    Case cases[] = {
        {"panic line", form(PANIC_LINE.bytes), 58},
        {"empty template", form(end), 0},
        {"one placeholder", form(one), 0},
        {"two placeholders", form(two), 0},
        {"placeholder then 16 bytes", form(sixteen.data()), 32},
        {"literals only, template form", form(literals.data()), 406},
        {"field bytes skipped", form(fields.data()), 40},
        {"static form", core::fmt::format_args<"forty-two bytes of constant message text!!">(), 42},
    };
    for (auto& c : cases) {
        alloc::string::String s = alloc::fmt::format::format_inner(c.args);
        EXPECT_EQ(s.capacity(), c.want) << c.name;
    }
    // Below 16 literal bytes after a leading placeholder nothing is reserved:
    // the string grows while writing instead of starting at 30.
    EXPECT_NE(alloc::fmt::format::format_inner(form(fifteen.data())).capacity(), 30u);
    EXPECT_EQ((core::fmt::format_args<"forty-two bytes of constant message text!!">().args), 85u);
}

TEST(FormatInner, Renders) {
    static constexpr char file[] = "src/main.k";
    core::panic::location::Location loc{core::Str(file, 10), 3, 5};
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<
                                                               "\nthread '{}' ({}) panicked at {}:\n{}\n">(
        core::Str("main"), 42, loc, core::Str("boom")));
    EXPECT_EQ(std_string(s), "\nthread 'main' (42) panicked at src/main.k:3:5:\nboom\n");
    EXPECT_EQ(s.capacity(), 58u);

    static const u8 end[] = {0};
    alloc::string::String empty = alloc::fmt::format::format_inner(Arguments{end, 8});
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);

    // Growth past the estimate.
    alloc::string::String grown = alloc::fmt::format::format_inner(core::fmt::format_args<"{}{:>40}">(1, 2));
    EXPECT_EQ(std_string(grown), "1" + std::string(39, ' ') + "2");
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
