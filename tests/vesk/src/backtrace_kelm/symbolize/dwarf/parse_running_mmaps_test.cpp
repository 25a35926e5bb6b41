/*
 * Checks the parser of the Linux process mapping list, first on single lines and then on the real
 * list. The table test feeds each line to MapsEntry::from_str and compares the fields or the error
 * text. The second test calls read_maps() and looks for the mapping that holds a known function.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/parse_running_mmaps.hpp>

#include <gtest/gtest.h>

#include <string>

using vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps::MapsEntry;
using vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps::read_maps;

namespace {

// Borrows the string, which has to live as long as the result is in use.
core::Str str(const std::string& s) { return core::Str(s.data(), s.size()); }

// The cases fix the edges of the format. Sixteen hex digits fit in 64 bits and seventeen do not. A
// tab does not separate fields, yet is skipped before the path. A path keeps its inner spaces, and
// a missing one is empty.
TEST(MapsEntry, LinesOfTheMappingList) {
    struct Case {
        std::string line;
        bool ok;
        u64 start, end, offset;
        std::string path;
    } cases[] = {
        {"1000-2000 r-xp 00000000 08:01 1234" + std::string(18, ' ') + "/lib/x.so", true, 0x1000, 0x2000, 0, "/lib/x.so"},
        {"1000-2000 rw-p 00003000 00:00 0", true, 0x1000, 0x2000, 0x3000, ""},
        {"1000-2000 rw-p 00003000 00:00 0   ", true, 0x1000, 0x2000, 0x3000, ""},
        {"1000-2000 r--p 00000000 08:01 7 /tmp/a b (deleted)", true, 0x1000, 0x2000, 0, "/tmp/a b (deleted)"},
        {"   1000-2000 r--p 0 08:01 7 \t/p", true, 0x1000, 0x2000, 0, "/p"},
        {"+1000-2000 r--p 0 08:01 7", true, 0x1000, 0x2000, 0, ""},
        {"ffffffffffffffff-ffffffffffffffff r--p ffffffffffffffff 08:01 7", true, ~u64(0), ~u64(0), ~u64(0), ""},
        {"1000 r--p 0 08:01 7", false},
        {"-2000 r--p 0 08:01 7", false},
        {"1000-2000\tr--p\t0\t08:01\t7", false},
        {"1000-2000 r--p 0 08:01", false},
        {"1000-2000 r--p 0", false},
        {"10000000000000000-2000 r--p 0 08:01 7", false},
        {"1000-2000 r--p -1 08:01 7", false},
        {"   ", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto e = MapsEntry::from_str(str(c.line));
        ASSERT_EQ(e.is_ok(), c.ok);
        // Rejected lines give no numbers in the table, so only the error text is compared.
        if (!c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.error().ptr), e.error().len), "invalid map entry");
            continue;
        }
        EXPECT_EQ(e.value().start, c.start);
        EXPECT_EQ(e.value().end, c.end);
        EXPECT_EQ(e.value().offset, c.offset);
        core::Slice<u8> p = e.value().pathname.as_os_str().as_encoded_bytes();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.ptr), p.len), c.path);
    }
}

TEST(MapsEntry, TheProcessListParsesAndHoldsThisProgram) {
    auto maps = read_maps();
    ASSERT_TRUE(maps.is_some());
    // The address of a function lies in code loaded from a file, so its mapping must have a path.
    usize here = reinterpret_cast<usize>(&read_maps);
    bool found = false;
    for (usize i = 0; i < maps->len(); i++) {
        const MapsEntry& e = maps->as_slice()[i];
        // The end is exclusive: 1000-2000 holds 0x1fff but not 0x2000.
        if (e.start <= here && here < e.end) found = e.pathname.len() > 0;
    }
    EXPECT_TRUE(found);
}

}  // namespace
