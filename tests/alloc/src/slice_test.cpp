// The stable sort as callers reach it: scratch sizes counted through the
// allocation entry points, comparison counts on presorted input, stability
// over many lengths, and bad or panicking comparisons.
#include <alloc/slice.hpp>

#include <gtest/gtest.h>

#include <compare>
#include <random>
#include <vector>

#include "../../core/src/slice/sort/sort_support.hpp"
#include "alloc_counter.hpp"

using alloc_counter::counts;
using sort_test::E16, sort_test::E24, sort_test::E32;

namespace {

// Compares keys alone, so elements with equal keys are ties whose order depends on the sort being
// stable.
template <class E>
void sort_keys(std::vector<E>& v) {
    alloc::slice::sort_by_key(core::SliceMut<E>{v.data(), v.size()}, [](const E& e) { return e.key; });
}

// Returns the size of the heap block the sort asked for, or 0 if it made do with the stack. The
// input is built before the counting scope opens, and seeding with n makes each length repeatable.
template <class E>
usize scratch_bytes(usize n) {
    std::mt19937_64 rng(n);
    std::vector<u64> keys(n);
    for (auto& k : keys) k = rng();
    auto v = sort_test::tagged<E>(keys);
    alloc_counter::Scope scope;
    sort_keys(v);
    EXPECT_TRUE(sort_test::is_sorted(v, true)) << "n " << n;
    EXPECT_EQ(counts.allocs, counts.deallocs) << "n " << n;
    EXPECT_EQ(counts.markers, counts.allocs) << "n " << n;
    if (counts.allocs == 0) return 0;
    EXPECT_EQ(counts.allocs, 1u) << "n " << n;
    EXPECT_EQ(counts.last_align, alignof(E)) << "n " << n;
    // With exactly one allocation, the first size is the whole scratch.
    return counts.first_size;
}

TEST(StableSortScratch, StackUpToItsSlotsThenTheWantedHeapBlock) {
    struct Case {
        usize size, n, bytes;
    };
    // The stack holds 4096 bytes: 128 * 32 and 256 * 16 fill it, 170 * 24 = 4080 still fits and
    // 171 * 24 = 4104 does not. On the heap the slot count is the larger of n / 2 and n capped at
    // 8,000,000 bytes. For 32-byte elements the cap is 250000 slots, so n = 600000 takes its half,
    // 300000. For 16-byte elements and n = 10^6 both come to 500000.
    const Case cases[] = {
        {32, 20, 0},
        {32, 21, 0},
        {32, 128, 0},
        {32, 129, 129 * 32},
        {24, 170, 0},
        {24, 171, 171 * 24},
        {16, 256, 0},
        {16, 257, 257 * 16},
        {32, 250000, 250000 * 32},
        {32, 250001, 250000 * 32},     // capped by the 8,000,000-byte limit
        {32, 600000, 300000 * 32},     // half the input beats the cap
        {16, 1000000, 500000 * 16},
    };
    for (const Case& c : cases) {
        usize got = c.size == 32 ? scratch_bytes<E32>(c.n) : c.size == 24 ? scratch_bytes<E24>(c.n) : scratch_bytes<E16>(c.n);
        EXPECT_EQ(got, c.bytes) << c.size << "-byte elements, n " << c.n;
    }
}

// Input that is one run already is recognised by comparing each neighbouring pair once, which is n
// - 1 calls; a strictly descending run is then reversed without further comparisons.
TEST(StableSort, OneRunCostsNMinusOneComparisons) {
    for (const char* name : {"sorted", "reversed", "equal"}) {
        for (usize n : {2u, 20u, 21u, 64u, 65u, 1000u, 4097u, 100000u}) {
            // Insertion sort also needs n - 1 comparisons for sorted or equal keys, but up to n(n
            // - 1) / 2 for reversed ones, 190 instead of 19 at n = 20.
            if (n <= 20 && std::string(name) == "reversed") continue;  // insertion sort
            auto keys = sort_test::pattern(name, n, 1);
            auto v = sort_test::tagged<E24>(keys);
            usize count = 0;
            alloc::slice::sort_by(core::SliceMut<E24>{v.data(), n}, [&](const E24& a, const E24& b) {
                count++;
                return a.key <=> b.key;
            });
            EXPECT_EQ(count, n - 1) << name << " n " << n;
            EXPECT_TRUE(sort_test::is_sorted(v, true)) << name << " n " << n;
        }
    }
    // The equal pair ends the descending run, so equal keys are never reversed.
    std::vector<u64> keys{3, 2, 2, 1};
    // The zeros bring the length to 44, past the 20 elements that insertion sort handles, so run
    // detection is what gets tested.
    for (usize i = 0; i < 40; i++) keys.push_back(0);
    auto v = sort_test::tagged<E16>(keys);
    sort_keys(v);
    EXPECT_TRUE(sort_test::is_sorted(v, true));
}

TEST(StableSort, EqualKeysKeepTheirOrderAtEveryLength) {
    std::mt19937_64 rng(5);
    for (usize n = 0; n <= 3000; n++) {
        // The modulus rotates with n, from 1, where all keys are equal, to n + 1, where most
        // differ. For n = 0 it is 1 and no key is drawn.
        u64 k = std::vector<u64>{1, 2, 3, 10, 100, n + 1}[n % 6];
        std::vector<u64> keys(n);
        for (auto& x : keys) x = rng() % k;
        auto v = sort_test::tagged<E32>(keys);
        sort_keys(v);
        ASSERT_TRUE(sort_test::is_sorted(v, true)) << "n " << n << " keys mod " << k;
        // Sorted order alone would not notice an element that was lost or written twice.
        ASSERT_TRUE(sort_test::is_permutation(v, keys)) << "n " << n;
    }
    // At 10^6 elements, modulus 16 leaves about 62500 of each key, while the largest makes a
    // repeated key very unlikely.
    for (u64 k : {u64{16}, u64{1000}, ~u64{0}}) {
        std::vector<u64> keys(1000000);
        for (auto& x : keys) x = rng() % k;
        auto v = sort_test::tagged<E16>(keys);
        sort_keys(v);
        ASSERT_TRUE(sort_test::is_sorted(v, true)) << "10^6, keys mod " << k;
        ASSERT_TRUE(sort_test::is_permutation(v, keys)) << "10^6, keys mod " << k;
    }
}

TEST(StableSort, PatternsAndTwoKeyComparison) {
    for (const char* name : sort_test::kPatterns) {
        for (usize n : {33u, 500u, 5000u, 70000u}) {
            auto keys = sort_test::pattern(name, n, n);
            auto v = sort_test::tagged<E24>(keys);
            sort_keys(v);
            ASSERT_TRUE(sort_test::is_sorted(v, true)) << name << " n " << n;
            ASSERT_TRUE(sort_test::is_permutation(v, keys)) << name << " n " << n;
        }
    }
    // Primary key, then a secondary one: the inlined-call ranges' order.
    struct Range {
        u64 low, depth, tag, pad;
    };
    std::mt19937_64 rng(2);
    std::vector<Range> r(5000);
    // There are only 50 * 4 = 200 different pairs for 5000 elements, about 25 each, so ties are
    // frequent. The tag records the starting index.
    for (usize i = 0; i < r.size(); i++) r[i] = {rng() % 50, rng() % 4, i, 0};
    alloc::slice::sort_by(core::SliceMut<Range>{r.data(), r.size()}, [](const Range& a, const Range& b) {
        if (a.low != b.low) return a.low <=> b.low;
        return a.depth <=> b.depth;
    });
    for (usize i = 1; i < r.size(); i++) {
        auto& a = r[i - 1];
        auto& b = r[i];
        // Tags are unique, so the order can be demanded strictly: where both keys tie, the smaller
        // tag must come first.
        ASSERT_TRUE(a.low < b.low || (a.low == b.low && (a.depth < b.depth || (a.depth == b.depth && a.tag < b.tag))))
            << "at " << i;
    }
}

// Contradicting or panicking comparisons leave a permutation, and the heap
// scratch is released while the panic unwinds.
TEST(StableSort, BadComparisonsLeaveAPermutationAndFreeTheScratch) {
    // The first callable hands the helper's comparison to the sort. The second wraps each run in
    // its own counting scope, so the balance is checked after run() has returned.
    sort_test::bad_comparisons_leave_a_permutation<E32>(
        [](core::SliceMut<E32> v, auto compare) { alloc::slice::sort_by(v, compare); },
        [](auto&& run) {
            alloc_counter::Scope scope;
            run();
            EXPECT_EQ(counts.allocs, counts.deallocs);
        });
}

}  // namespace
