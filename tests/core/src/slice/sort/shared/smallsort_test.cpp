// The small sorts: exact comparison counts of the networks, stability,
// the presort path chosen by length and element size, the scratch bound,
// and the ordering-violation panic.
#include <core/slice/sort/shared/smallsort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../sort_support.hpp"

using namespace core::slice::sort::shared::smallsort;
using sort_test::E16, sort_test::E24, sort_test::E32;

namespace {

// Counts the comparisons a sort makes. The tests read count after the call, so a sort must call
// this very object and not a copy of it.
struct CountingLess {
    usize count = 0;
    // A template, so that one counter type serves elements of 16, 24 and 32 bytes.
    template <class E>
    bool operator()(const E& a, const E& b) {
        count++;
        return a.key < b.key;
    }
};

TEST(SortNetworks, Sort4FiveComparisonsStableOverEveryInput) {
    // Each pair of bits in code is one key, so 256 codes cover all 4^4 inputs, ties included. Code
    // 27, binary 00011011, gives the keys 3, 2, 1, 0.
    for (u32 code = 0; code < 256; code++) {
        std::vector<u64> keys{code & 3, (code >> 2) & 3, (code >> 4) & 3, (code >> 6) & 3};
        auto src = sort_test::tagged<E16>(keys);
        auto before = src;
        std::vector<E16> dst(4);
        CountingLess less;
        sort4_stable(src.data(), dst.data(), less);
        ASSERT_EQ(less.count, 5u) << "input " << code;
        ASSERT_TRUE(sort_test::is_sorted(dst, true)) << "input " << code;
        ASSERT_TRUE(sort_test::is_permutation(dst, keys)) << "input " << code;
        // Comparing raw bytes is sound here because E16 is two u64 fields with no padding between
        // them.
        ASSERT_EQ(0, memcmp(src.data(), before.data(), sizeof(E16) * 4)) << "source changed, input " << code;
    }
}

TEST(SortNetworks, Sort8EighteenComparisonsStableOverRandomInputs) {
    std::mt19937_64 rng(8);
    for (int round = 0; round < 100000; round++) {
        u64 range = 1 + round % 9;  // from all equal to mostly distinct
        std::vector<u64> keys(8);
        for (auto& k : keys) k = rng() % range;
        auto src = sort_test::tagged<E16>(keys);
        std::vector<E16> dst(8), scratch(8);
        CountingLess less;
        sort8_stable(src.data(), dst.data(), scratch.data(), less);
        // 18 is what two sort4 runs of 5 comparisons and a merge of 4 steps with 2 comparisons
        // each add up to.
        ASSERT_EQ(less.count, 18u) << "round " << round;
        ASSERT_TRUE(sort_test::is_sorted(dst, true)) << "round " << round;
        ASSERT_TRUE(sort_test::is_permutation(dst, keys)) << "round " << round;
    }
}

TEST(SortInsertion, SortedCostsNMinusOneAndEqualKeysKeepTheirOrder) {
    for (usize n : {0u, 1u, 2u, 20u}) {
        std::vector<u64> keys(n);
        for (usize i = 0; i < n; i++) keys[i] = i;
        auto v = sort_test::tagged<E24>(keys);
        CountingLess less;
        // The third argument is the length of the prefix already taken as sorted. It is 1 here,
        // which an empty slice cannot supply, so n == 0 skips the call.
        if (n > 0) insertion_sort_shift_left(v.data(), n, 1, less);
        // n - 1 would wrap around for an unsigned zero, hence the separate case.
        EXPECT_EQ(less.count, n == 0 ? 0 : n - 1) << "n " << n;
    }
    std::mt19937_64 rng(3);
    for (usize n = 1; n <= 40; n++) {
        std::vector<u64> keys(n);
        // Only five key values, so from n = 6 on there are always equal keys for the stability
        // check to look at.
        for (auto& k : keys) k = rng() % 5;
        auto v = sort_test::tagged<E32>(keys);
        CountingLess less;
        insertion_sort_shift_left(v.data(), n, 1, less);
        ASSERT_TRUE(sort_test::is_sorted(v, true)) << "n " << n;
        ASSERT_TRUE(sort_test::is_permutation(v, keys)) << "n " << n;
    }
}

// On sorted input every insertion costs one comparison, so the count
// shows which presort ran: sort8 (18), sort4 (5) or a single element.
template <class E>
usize small_sort_comparisons_on_sorted(usize n) {
    std::vector<u64> keys(n);
    for (usize i = 0; i < n; i++) keys[i] = i;
    auto v = sort_test::tagged<E>(keys);
    // The 16 slots beyond n leave room for the temporaries of the sort8 presort.
    std::vector<E> scratch(n + 16);
    CountingLess less;
    small_sort_general_with_scratch(v.data(), n, scratch.data(), scratch.size(), less);
    EXPECT_TRUE(sort_test::is_sorted(v, true));
    return less.count;
}

TEST(SortSmall, PresortFollowsLengthAndElementSize) {
    // presort p over halves h and n - h, then n/2 merge steps of 2 each.
    auto expect = [](usize n, usize p) {
        // The first half has h elements and the second n - h. Presorting p of each leaves h - p
        // and n - h - p insertions at one comparison apiece. For n = 15 and p = 4, h is 7 and the
        // sum is 10 + 3 + 4 + 14 = 31; for n = 16 and p = 8 it is 36 + 0 + 0 + 16 = 52.
        usize h = n / 2;
        usize presort = p == 8 ? 36 : p == 4 ? 10 : 0;
        return presort + (h - p) + (n - h - p) + 2 * h;
    };
    struct Case {
        // p16 is the presort size expected for 16-byte elements; p24 serves both the 24-byte and
        // the 32-byte ones.
        usize n, p16, p24;
    };
    // The pairs 7, 8 and 15, 16 sit on either side of the lengths where the presort changes. At 16
    // only the 16-byte elements move up to sort8; the larger ones stay with sort4.
    for (Case c : {Case{7, 1, 1}, Case{8, 4, 4}, Case{15, 4, 4}, Case{16, 8, 4}, Case{32, 8, 4}}) {
        EXPECT_EQ(small_sort_comparisons_on_sorted<E16>(c.n), expect(c.n, c.p16)) << "16 bytes, n " << c.n;
        EXPECT_EQ(small_sort_comparisons_on_sorted<E24>(c.n), expect(c.n, c.p24)) << "24 bytes, n " << c.n;
        EXPECT_EQ(small_sort_comparisons_on_sorted<E32>(c.n), expect(c.n, c.p24)) << "32 bytes, n " << c.n;
    }
}

TEST(SortSmall, StableForEveryLengthAndSize) {
    std::mt19937_64 rng(32);
    for (usize n = 0; n <= 32; n++) {
        for (int round = 0; round < 50; round++) {
            std::vector<u64> keys(n);
            // The key range cycles from 1 to 6, so some rounds have all keys equal and the tags
            // alone show whether order was kept.
            for (auto& k : keys) k = rng() % (1 + round % 6);
            auto a = sort_test::tagged<E16>(keys);
            auto b = sort_test::tagged<E32>(keys);
            CountingLess less;
            small_sort_general(a.data(), n, less);
            small_sort_general(b.data(), n, less);
            ASSERT_TRUE(sort_test::is_sorted(a, true) && sort_test::is_permutation(a, keys)) << "16 bytes, n " << n;
            ASSERT_TRUE(sort_test::is_sorted(b, true) && sort_test::is_permutation(b, keys)) << "32 bytes, n " << n;
        }
    }
}

// 32 elements of 16 bytes use the 32 data slots and the 16 network
// temporaries, and nothing beyond.
TEST(SortSmall, ThirtyTwoSmallElementsUseExactlyFortyEightSlots) {
    std::vector<u64> keys(32);
    for (usize i = 0; i < 32; i++) keys[i] = 31 - i;
    auto v = sort_test::tagged<E16>(keys);
    std::vector<E16> scratch(64);
    // Real tags run from 0 to 31, so an all-ones tag marks a slot that was never written.
    for (auto& s : scratch) s = E16{~u64{0}, ~u64{0}};
    CountingLess less;
    // The sort is told of 48 slots while the vector holds 64, so a write a little too far lands in
    // marked slots and is seen by the loop below.
    small_sort_general_with_scratch(v.data(), 32, scratch.data(), 48, less);
    EXPECT_TRUE(sort_test::is_sorted(v, true));
    EXPECT_NE(scratch[47].tag, ~u64{0});
    for (usize i = 48; i < 64; i++) EXPECT_EQ(scratch[i].tag, ~u64{0}) << "slot " << i;
}

// A merge whose halves are not sorted crosses its cursors.
TEST(SortMerge, CrossedCursorsPanicWithTheOrderingText) {
    sort_test::SilentHook quiet;
    std::vector<u64> keys{5, 1, 4, 2};  // halves [5, 1] and [4, 2] are unsorted
    auto src = sort_test::tagged<E16>(keys);
    std::vector<E16> dst(4);
    CountingLess less;
    EXPECT_EQ(sort_test::panic_message([&] { bidirectional_merge(src.data(), 4, dst.data(), less); }),
              sort_test::kOrdViolation);
}

// Contradicting answers leave a permutation, with or without the panic;
// a comparison that panics part-way leaves one too.
TEST(SortSmall, BadComparisonsLeaveAPermutation) {
    sort_test::SilentHook quiet;
    // The seed is fixed and the raw output is reduced with %, so every run of the test sees the
    // same keys and answers.
    std::mt19937_64 rng(99);
    usize violations = 0;
    for (int round = 0; round < 3000; round++) {
        usize n = 2 + round % 31;
        std::vector<u64> keys(n);
        for (auto& k : keys) k = rng() % 10;
        auto v = sort_test::tagged<E24>(keys);
        // Even rounds never reach their stop and test contradictions alone. Odd rounds panic at a
        // call numbered 0 to 59, unless the sort finishes or reports a violation before that, so
        // an empty message is valid there too.
        usize stop = round % 2 == 0 ? ~usize{0} : rng() % 60;
        usize calls = 0;
        auto less = [&](const E24&, const E24&) {
            if (calls++ == stop) sort_test::comparison_panics();
            // The answer ignores both elements, so the same pair may be ordered differently each
            // time it is asked about.
            return (rng() & 1) != 0;
        };
        std::string msg = sort_test::panic_message([&] { small_sort_general(v.data(), n, less); });
        ASSERT_TRUE(msg.empty() || msg == sort_test::kOrdViolation || msg == "comparison failed") << msg;
        violations += msg == sort_test::kOrdViolation;
        ASSERT_TRUE(sort_test::is_permutation(v, keys)) << "round " << round;
    }
    // Without this the test could pass even if the ordering check never fired in any round.
    EXPECT_GT(violations, 0u);
}

}  // namespace
