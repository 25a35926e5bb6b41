/*
 * Checks that a unit can be looked up by signature in a DWARF package index, using indexes that
 * are built byte by byte. The index() helper serialises the header, hash table, column ids,
 * offsets and sizes, while Files supplies the sections those offsets point into. Files::with()
 * joins both into views for Package::new_, and find_cu then yields slices that are compared with
 * addresses inside Files. The views are bare pointers and lengths, so the index bytes and the
 * Files object must outlive their use.
 */
#include <vesk/backtrace_kelm/debuginfo/package.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace di = vesk::backtrace_kelm::debuginfo;

namespace {

// Appends the low n bytes of x, lowest byte first: put(v, 0x0102, 2) adds 02 01. Keep n at 8 or
// below, because a shift by 64 or more is undefined.
void put(std::vector<u8>& v, u64 x, int n) {
    for (int i = 0; i < n; i++) v.push_back(u8(x >> (8 * i)));
}

// One unit of the index. Entry i of both vectors belongs to column ids[i], so each needs as many
// entries as there are ids; index() does not check this.
struct Row {
    u64 signature;
    std::vector<u32> offsets, sizes;  // one per column
};

// A unit index of `version` (2 or 5) with a hash table of `slots` entries,
// rows placed by the probing rule of the format.
std::vector<u8> index(u32 version, u32 slots, const std::vector<u32>& ids, const std::vector<Row>& rows) {
    std::vector<u8> v;
    // Version 5 is a 16-bit field followed by 16 zero bits, version 2 a 32-bit field. Both take
    // four bytes, which puts the column count at byte 4, the unit count at 8 and the slot count at
    // 12; the tests below patch these positions.
    if (version == 5) put(v, 5, 2), put(v, 0, 2);
    else put(v, version, 4);
    put(v, ids.size(), 4);
    put(v, rows.size(), 4);
    put(v, slots, 4);
    std::vector<u64> hashes(slots, 0);
    // Row numbers are stored from 1, so that 0 can mark a free slot.
    std::vector<u32> row_of(slots, 0);
    for (usize r = 0; r < rows.size(); r++) {
        // The step is forced odd, so with a power-of-two table the probe reaches every slot. More
        // rows than slots would loop forever. With 4 slots SIG_A takes slot 1; SIG_B also starts
        // at 1, has step (2 | 1) = 3 and lands in (1 + 3) & 3 = 0.
        u64 s = rows[r].signature, mask = slots - 1, h = s & mask, step = ((s >> 32) & mask) | 1;
        while (row_of[h]) h = (h + step) & mask;
        hashes[h] = s;
        row_of[h] = u32(r + 1);
    }
    for (u64 h : hashes) put(v, h, 8);
    for (u32 r : row_of) put(v, r, 4);
    for (u32 id : ids) put(v, id, 4);
    // The offsets of all rows come first, then the sizes of all rows, not pairs per row.
    for (const Row& r : rows)
        for (u32 o : r.offsets) put(v, o, 4);
    for (const Row& r : rows)
        for (u32 s : r.sizes) put(v, s, 4);
    return v;
}

struct Files {
    std::vector<u8> info = std::vector<u8>(64, 1), abbrev = std::vector<u8>(64, 2), str = std::vector<u8>(16, 3),
                    offsets = std::vector<u8>(64, 4), loc = std::vector<u8>(64, 5), lists = std::vector<u8>(64, 6),
                    ranges = std::vector<u8>(64, 7);
    di::PackageSections with(const std::vector<u8>& cu) const {
        di::PackageSections s{};
        s.debug_cu_index = {cu.data(), cu.size()};
        s.debug_info = {info.data(), info.size()};
        s.debug_abbrev = {abbrev.data(), abbrev.size()};
        s.debug_str = {str.data(), str.size()};
        s.debug_str_offsets = {offsets.data(), offsets.size()};
        s.debug_loc = {loc.data(), loc.size()};
        s.debug_loclists = {lists.data(), lists.size()};
        s.debug_rnglists = {ranges.data(), ranges.size()};
        return s;
    }
};

// Two signatures that want the same first slot of a 4-slot table.
constexpr u64 SIG_A = 0x1111111100000001, SIG_B = 0x2222222200000005;

TEST(DwarfPackage, FindsUnitsAndCutsTheirContributions) {
    Files f;
    struct Case {
        const char* name;
        u32 version;
        std::vector<u32> ids;
    };
    // Version 5: info, abbrev, loclists, str_offsets, rnglists. Version 2:
    // column 5 is the location lists of DWARF 4, and 8 (macros there) is
    // not read.
    for (const Case& c : {Case{"v5", 5, {1, 3, 5, 6, 8}}, Case{"v2", 2, {1, 3, 5, 6, 8}}}) {
        SCOPED_TRACE(c.name);
        // SIG_B's contributions begin where SIG_A's end in each column, so mixing up rows or
        // columns gives a wrong pointer or length.
        std::vector<u8> cu = index(c.version, 4, c.ids,
                                   {{SIG_A, {0, 0, 0, 0, 0}, {20, 10, 8, 12, 16}},
                                    {SIG_B, {20, 10, 8, 12, 16}, {30, 6, 4, 8, 12}}});
        auto p = di::Package::new_(f.with(cu));
        ASSERT_TRUE(p.is_some());
        auto b = p->find_cu(SIG_B);
        ASSERT_TRUE(b.is_some());
        EXPECT_EQ(b->debug_info.ptr, f.info.data() + 20);
        EXPECT_EQ(b->debug_info.len, 30u);
        EXPECT_EQ(b->debug_abbrev.ptr, f.abbrev.data() + 10);
        EXPECT_EQ(b->debug_abbrev.len, 6u);
        EXPECT_EQ(b->debug_str_offsets.ptr, f.offsets.data() + 12);
        EXPECT_EQ(b->debug_str.ptr, f.str.data());  // shared whole
        EXPECT_EQ(b->debug_str.len, f.str.size());
        if (c.version == 5) {
            EXPECT_EQ(b->debug_loclists.ptr, f.lists.data() + 8);
            EXPECT_EQ(b->debug_rnglists.ptr, f.ranges.data() + 16);
            EXPECT_EQ(b->debug_rnglists.len, 12u);
            EXPECT_EQ(b->debug_loc.len, 0u);
        } else {
            EXPECT_EQ(b->debug_loc.ptr, f.loc.data() + 8);
            EXPECT_EQ(b->debug_loclists.len, 0u);
            EXPECT_EQ(b->debug_rnglists.len, 0u);
        }
        auto a = p->find_cu(SIG_A);
        ASSERT_TRUE(a.is_some());
        EXPECT_EQ(a->debug_info.ptr, f.info.data());
        EXPECT_EQ(a->debug_info.len, 20u);
        // This signature also starts at slot 1 with step 3, so it passes both occupied slots, 1
        // and 0, before slot 3 proves empty and ends the search.
        EXPECT_TRUE(p->find_cu(0x3333333300000001).is_none());
    }
}

TEST(DwarfPackage, UnreadableIndexesFailAndBadRowsFindNothing) {
    Files f;
    // A small valid index: two columns, one unit and four slots. Each case below spoils one thing
    // in it.
    auto good = [] { return index(5, 4, {1, 3}, {{SIG_A, {0, 0}, {20, 10}}}); };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    std::vector<Case> broken;
    broken.push_back({"version 3", good()});
    broken.back().bytes[0] = 3;
    broken.push_back({"slots not a power of two", index(5, 4, {1, 3}, {{SIG_A, {0, 0}, {20, 10}}})});
    broken.back().bytes[12] = 3;
    broken.push_back({"as many units as slots", good()});
    // One slot for one unit leaves no free slot, and a free slot is what ends the search for an
    // unknown signature.
    broken.back().bytes[12] = 1;
    broken.push_back({"no columns", good()});
    broken.back().bytes[4] = 0;
    broken.push_back({"truncated sizes", good()});
    broken.back().bytes.pop_back();
    broken.push_back({"header only", good()});
    // Twelve bytes stop just before the slot count.
    broken.back().bytes.resize(12);
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(di::Package::new_(f.with(c.bytes)).is_none());
    }
    // An absent index is empty: nothing is found, nothing fails.
    auto empty = di::Package::new_(f.with({}));
    ASSERT_TRUE(empty.is_some());
    EXPECT_TRUE(empty->find_cu(SIG_A).is_none());
    // A contribution beyond its section, or a unit without an info column.
    std::vector<u8> beyond = index(5, 4, {1, 3}, {{SIG_A, {60, 0}, {8, 10}}});
    // 60 + 8 = 68 exceeds the 64-byte section. The index itself is still readable, so new_
    // succeeds and the refusal comes from find_cu.
    EXPECT_TRUE(di::Package::new_(f.with(beyond))->find_cu(SIG_A).is_none());
    std::vector<u8> no_info = index(5, 4, {3, 6}, {{SIG_A, {0, 0}, {8, 10}}});
    EXPECT_TRUE(di::Package::new_(f.with(no_info))->find_cu(SIG_A).is_none());
}

// Bit flips anywhere in an index never make a lookup read outside the
// sections (the sanitizer build checks) or loop.
TEST(DwarfPackage, FlippedIndexesAreHandledSafely) {
    Files f;
    std::vector<u8> cu = index(5, 8, {1, 3, 6, 8},
                               {{SIG_A, {0, 0, 0, 0}, {20, 10, 12, 16}}, {SIG_B, {20, 10, 12, 16}, {30, 6, 8, 12}}});
    // The fixed seed makes a failing round repeatable.
    std::mt19937_64 rng(17);
    usize readable = 0;
    for (int round = 0; round < 3000; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<u8> m = cu;
        for (int k = 0; k < 3; k++) m[rng() % m.size()] ^= u8(1u << (rng() % 8));
        // Every seventh round is also cut to a strictly shorter length, possibly zero.
        if (round % 7 == 0) m.resize(rng() % m.size());
        auto p = di::Package::new_(f.with(m));
        if (p.is_none()) continue;
        readable++;
        for (u64 s : {SIG_A, SIG_B, u64(rng())}) {
            auto u = p->find_cu(s);
            if (u.is_some()) {
                EXPECT_LE(u->debug_info.ptr + u->debug_info.len, f.info.data() + f.info.size());
                EXPECT_GE(u->debug_info.ptr, f.info.data());
            }
        }
    }
    // Guards against a vacuous pass: if nearly every damaged index were rejected by new_, the
    // lookups above would hardly run.
    EXPECT_GT(readable, 100u);
}

}  // namespace
