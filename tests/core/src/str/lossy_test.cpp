// Lossy chunks: valid runs and the maximal invalid sequence after each.
#include <core/str/lossy.hpp>

#include <core/str/iter.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmt_sink.hpp"

namespace {

// Breaks byte strings into pairs of valid text and the broken bytes right after it, then checks
// the quoted debug form of such bytes. chunks_of() drains the iterator into owned strings that can
// be compared with a table, and quoted() sends one value through its formatter into a sink. The
// last test also formats the chunk and character iterators and makes a sink fail part way.
std::vector<std::pair<std::string, std::string>> chunks_of(const std::string& s) {
    auto it = core::str::lossy::Utf8Chunks::of({reinterpret_cast<const u8*>(s.data()), s.size()});
    std::vector<std::pair<std::string, std::string>> out;
    for (auto c = it.next(); c.is_some(); c = it.next()) {
        // Each chunk must carry some bytes, or the iteration would make no progress. Empty input
        // therefore gives no chunk at all.
        EXPECT_FALSE(c->valid.len == 0 && c->invalid.len == 0);
        out.emplace_back(std::string(c->valid.c_ptr(), c->valid.len),
                         std::string(reinterpret_cast<const char*>(c->invalid.ptr), c->invalid.len));
    }
    return out;
}

TEST(Utf8Chunks, Splits) {
    using Chunks = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string in;
        // A proper start of a character stays together: F0 9F 98 before y is one invalid part. In
        // F0 80 80 the first 80 cannot follow F0, so each byte becomes a chunk of its own.
        Chunks want;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"all valid", "h\xC3\xA9llo", {{"h\xC3\xA9llo", ""}}},
        {"cut at the end", "a\xE2\x82", {{"a", "\xE2\x82"}}},
        {"two bad bytes", "\xFF\xFE", {{"", "\xFF"}, {"", "\xFE"}}},
        {"bad second byte", "\xF0\x80\x80", {{"", "\xF0"}, {"", "\x80"}, {"", "\x80"}}},
        {"bad fourth byte", "x\xF0\x9F\x98yz", {{"x", "\xF0\x9F\x98"}, {"yz", ""}}},
        {"surrogate", "\xED\xA0\x80!", {{"", "\xED"}, {"", "\xA0"}, {"", "\x80"}, {"!", ""}}},
        {"valid after bad", "ab\xC3(\xC3\xA9", {{"ab", "\xC3"}, {"(\xC3\xA9", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(chunks_of(c.in), c.want) << c.name;
}

std::string quoted(const std::string& s) {
    // d only points at the bytes of s, which is fine because the formatting finishes before this
    // function returns.
    core::str::lossy::Debug d{{reinterpret_cast<const u8*>(s.data()), s.size()}};
    return fmt_test::run(&core::fmt::Debug<core::str::lossy::Debug>::fmt, &d, {core::fmt::DEFAULT_OPTIONS, 0, 0});
}

TEST(LossyDebug, QuotedEscapedBytes) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"a\"\xFF\n", "\"a\\\"\\xFF\\n\""},
        {"it's", "\"it's\""},
        {"e\xCC\x81!", "\"e\\u{301}!\""},              // a grapheme extender mid-run
        {"\xCC\x81", "\"\\u{301}\""},                  // and at the start
        {"caf\xC3\xA9\x01\xE2\x82", "\"caf\xC3\xA9\\u{1}\\xE2\\x82\""},
        {"tab\there\\", "\"tab\\there\\\\\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(c.in), c.want) << c.in;

    // The chunk iterator and the character iterator show what is left.
    std::string b = "ok\xFF";
    auto chunks = core::str::lossy::Utf8Chunks::of({reinterpret_cast<const u8*>(b.data()), b.size()});
    core::fmt::FormattingOptions plain{core::fmt::DEFAULT_OPTIONS, 0, 0};
    EXPECT_EQ(fmt_test::run(&core::fmt::Debug<core::str::lossy::Utf8Chunks>::fmt, &chunks, plain),
              "Utf8Chunks { source: \"ok\\xFF\" }");
    // Here each character stands in single quotes, so the apostrophe is escaped, unlike in the
    // quoted string form above.
    auto chars = core::str::iter::Chars::of(core::Str("a\xC3\xA9'"));
    EXPECT_EQ(fmt_test::run(&core::fmt::Debug<core::str::iter::Chars>::fmt, &chars, plain),
              "Chars(['a', '\xC3\xA9', '\\''])");
    // The first failing write ends the form.
    core::str::lossy::Debug d{{reinterpret_cast<const u8*>(b.data()), b.size()}};
    fmt_test::Sink s;
    // After the failure fmt must return true and add nothing more, so the text stops at the
    // opening quote and "ok" does not appear.
    s.fail_at = 1;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<fmt_test::Sink>, plain};
    EXPECT_TRUE(core::fmt::Debug<core::str::lossy::Debug>::fmt(&d, f));
    EXPECT_EQ(s.text, "\"");
}

}  // namespace
