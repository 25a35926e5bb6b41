// The type-erased buffer core: size limits, zero-sized elements and the
// allocation calls it makes.
#include <alloc/raw_vec.hpp>

#include <gtest/gtest.h>

#include "alloc_counter.hpp"

using alloc::collections::TryReserveError;
using alloc::raw_vec::AllocInit;
using alloc::raw_vec::RawVecInner;
using alloc_counter::counts;

namespace {

// The limit is cap * size <= 2^63 - align. At the limit finish_grow gets past its own check and
// calls the allocator, which refuses; one element more fails before the call. The counter tells
// the two apart, because a refused request is counted too: allocs goes to 1 and has to stay there.
TEST(RawVecSizeLimit, LargestByteCountReachesTheAllocatorOneMoreOverflows) {
    struct Case {
        const char* name;
        core::alloc::layout::Layout elem;
        usize cap_at_limit;  // cap * size == 2^63 - align
    };
    // Each count divides without remainder, so the limit is hit exactly: (2^60 - 1) * 8 is 2^63 -
    // 8 and (2^51 - 1) * 4096 is 2^63 - 4096.
    const Case cases[] = {
        {"bytes", {1, 1}, (usize{1} << 63) - 1},
        {"u64", {8, 8}, (usize{1} << 60) - 1},
        {"24-byte, align 8", {24, 8}, ((usize{1} << 63) - 8) / 24},
        {"page-aligned", {4096, 4096}, (usize{1} << 51) - 1},
    };
    for (const Case& c : cases) {
        alloc_counter::Scope scope;
        alloc_counter::refuse_from = usize{1} << 40;  // never ask the system for these sizes
        auto at = RawVecInner::finish_grow(c.cap_at_limit, c.elem, nullptr);
        ASSERT_TRUE(at.is_err()) << c.name;
        EXPECT_EQ(at.error(), TryReserveError::alloc_error({c.cap_at_limit * c.elem.size, c.elem.align})) << c.name;
        EXPECT_EQ(counts.allocs, 1u) << c.name;

        auto over = RawVecInner::finish_grow(c.cap_at_limit + 1, c.elem, nullptr);
        ASSERT_TRUE(over.is_err()) << c.name;
        EXPECT_TRUE(over.error().is_capacity_overflow()) << c.name;
        EXPECT_EQ(counts.allocs, 1u) << c.name;
        auto alloc_over = RawVecInner::try_allocate_in(c.cap_at_limit + 1, AllocInit::Uninitialized, c.elem);
        ASSERT_TRUE(alloc_over.is_err()) << c.name;
        EXPECT_TRUE(alloc_over.error().is_capacity_overflow()) << c.name;
    }
    // The 128-bit product catches counts whose byte size wraps around.
    auto wrap = RawVecInner::finish_grow((usize{1} << 62) + 1, {4, 4}, nullptr);
    // (2^62 + 1) * 4 is 2^64 + 4, which in 64 bits would be 4 and pass for a tiny request.
    ASSERT_TRUE(wrap.is_err());
    EXPECT_TRUE(wrap.error().is_capacity_overflow());
}

TEST(RawVecGrowth, LargeElementsStartAtOneAndAmortizedNeverShrinksTheNeed) {
    RawVecInner b = RawVecInner::dangling(8);
    core::alloc::layout::Layout big{2000, 8};
    // The new capacity is the largest of twice the old one, the need and a minimum, which is 1 for
    // elements this big. Traced: need 1 gives 1, then 2 * 1 gives 2, then the need 2 + 5 = 7 beats
    // 2 * 2.
    ASSERT_TRUE(b.grow_amortized(0, 1, big).is_ok());
    EXPECT_EQ(b.cap, 1u);
    ASSERT_TRUE(b.grow_amortized(1, 1, big).is_ok());
    EXPECT_EQ(b.cap, 2u);
    ASSERT_TRUE(b.grow_amortized(2, 5, big).is_ok());
    EXPECT_EQ(b.cap, 7u);
    // Alignment comes before size here, the reverse of the order in Layout.
    RawVecInner::deallocate(b, 8, 2000);
}

TEST(RawVecZeroSized, NeverAllocatesAndRefusesAmortizedGrowth) {
    alloc_counter::Scope scope;
    core::alloc::layout::Layout zst{0, 4};
    auto r = RawVecInner::try_allocate_in(1000, AllocInit::Zeroed, zst);
    // A thousand elements of no bytes need no block: the stored capacity is 0 and the pointer is
    // just the alignment, 4.
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().cap, 0u);
    EXPECT_EQ(reinterpret_cast<usize>(r.value().ptr), 4u);
    RawVecInner b = r.value();
    auto g = b.grow_amortized(0, 1, zst);
    ASSERT_TRUE(g.is_err());
    EXPECT_TRUE(g.error().is_capacity_overflow());
    RawVecInner::deallocate(b, 4, 0);
    EXPECT_EQ(counts.markers + counts.allocs + counts.zeroed + counts.reallocs + counts.deallocs, 0u);
}

TEST(RawVecAllocate, ZeroedAndPlainBlocksEachFollowOneMarker) {
    alloc_counter::Scope scope;
    RawVecInner z = RawVecInner::allocate_in(16, AllocInit::Zeroed, {4, 4});
    EXPECT_EQ(z.cap, 16u);
    // ptr addresses bytes, so 16 elements of 4 bytes are 64 steps.
    for (usize i = 0; i < 64; i++) ASSERT_EQ(z.ptr[i], 0);
    RawVecInner u = RawVecInner::allocate_in(3, AllocInit::Uninitialized, {2, 2});
    EXPECT_EQ(counts.markers, 2u);
    // Zeroed requests have their own counter, so allocs stays at 1, for the plain block of 3 * 2 =
    // 6 bytes.
    EXPECT_EQ(counts.zeroed, 1u);
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.last_size, 6u);
    RawVecInner::deallocate(z, 4, 4);
    RawVecInner::deallocate(u, 2, 2);
    EXPECT_EQ(counts.deallocs, 2u);
    // Capacity 0 owns nothing.
    RawVecInner e = RawVecInner::allocate_in(0, AllocInit::Uninitialized, {8, 8});
    EXPECT_EQ(reinterpret_cast<usize>(e.ptr), 8u);
    RawVecInner::deallocate(e, 8, 8);
    EXPECT_EQ(counts.markers, 2u);
    EXPECT_EQ(counts.deallocs, 2u);
}

}  // namespace
