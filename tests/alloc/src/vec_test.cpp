// Growth, reservation and failure paths of the growable vector.
#include <alloc/vec.hpp>

#include <gtest/gtest.h>
#include <drop_panic.hpp>

#include <string>
#include <vector>

#include "fmt_sink.hpp"
#include "panic_text.hpp"
#include "alloc_counter.hpp"

using alloc::collections::TryReserveError;
using alloc::vec::Vec;
using alloc_counter::counts;

namespace {

// An element of exactly N bytes, used to probe how the minimum capacity depends on element size:
// 1024 bytes still starts at 4, 1025 starts at 1.
template <usize N>
struct Blob {
    u8 b[N];
};

// Distinct capacities seen while pushing n elements one at a time.
template <class T>
std::vector<usize> capacities_while_pushing(usize n) {
    Vec<T> v;
    std::vector<usize> seen;
    for (usize i = 0; i < n; i++) {
        v.push(T{});
        // The capacity is read after the push, so the initial zero of an empty vector is not
        // recorded. Comparing with the last entry alone is enough because pushing does not shrink
        // the vector.
        if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
    }
    return seen;
}

TEST(VecGrowth, PushOneAtATimeStartsAtTheMinimumThenDoubles) {
    alloc_counter::Scope scope;
    EXPECT_EQ(capacities_while_pushing<u8>(17), (std::vector<usize>{8, 16, 32}));
    EXPECT_EQ(capacities_while_pushing<u16>(9), (std::vector<usize>{4, 8, 16}));
    EXPECT_EQ(capacities_while_pushing<Blob<1024>>(9), (std::vector<usize>{4, 8, 16}));
    EXPECT_EQ(capacities_while_pushing<Blob<1025>>(3), (std::vector<usize>{1, 2, 4}));
    // One fresh block per vector (marker + alloc), later growth reallocates.
    EXPECT_EQ(counts.markers, 4u);
    EXPECT_EQ(counts.allocs, 4u);
    // Each of the four vectors passes through three capacities, the first from a fresh block and
    // the next two from reallocation: 4 * 2 = 8.
    EXPECT_EQ(counts.reallocs, 8u);
    // The vector is local to the helper, so all four blocks are already released here.
    EXPECT_EQ(counts.deallocs, 4u);
}

TEST(VecGrowth, PushedValuesSurviveReallocation) {
    Vec<u32> v;
    // From a minimum of 4 the capacity doubles eight times to reach 1024. Values derive from the
    // index, so a lost or shifted element shows up below.
    for (u32 i = 0; i < 1000; i++) v.push(i * 7);
    ASSERT_EQ(v.len(), 1000u);
    for (u32 i = 0; i < 1000; i++) ASSERT_EQ(v[i], i * 7);
    EXPECT_EQ(v.pop().value(), 999u * 7);
}

TEST(VecReserve, AmortizedCapacities) {
    struct Case {
        const char* name;
        usize fill, additional, want_cap;
    };
    // The expected capacity is the largest of twice the old capacity, length plus additional, and
    // the minimum of 8 for bytes. Full 8 + 3 gives max(16, 11) = 16, while full 8 + 20 gives
    // max(16, 28) = 28.
    const Case cases[] = {
        {"empty + 100", 0, 100, 100},
        {"full 8 + 3 doubles", 8, 3, 16},
        {"empty + 1 takes the minimum", 0, 1, 8},
        {"full 8 + 20 takes the need", 8, 20, 28},
    };
    for (const Case& c : cases) {
        Vec<u8> v;
        for (usize i = 0; i < c.fill; i++) v.push(static_cast<u8>(i));
        v.reserve(c.additional);
        EXPECT_EQ(v.capacity(), c.want_cap) << c.name;
        for (usize i = 0; i < c.fill; i++) EXPECT_EQ(v[i], static_cast<u8>(i)) << c.name;
    }
}

TEST(VecReserve, FittingRequestNeverGrows) {
    Vec<u8> v;
    v.push(1);  // capacity 8
    // Opened after the push, so that the push's own allocation stays out of the counts.
    alloc_counter::Scope scope;
    const u8* before = v.as_ptr();
    // With length 1 and capacity 8 there are 7 free slots, so 7 is the largest request that fits.
    for (usize additional : {0, 1, 7}) v.reserve(additional);
    v.reserve_exact(7);
    EXPECT_TRUE(v.try_reserve(7).is_ok());
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v.as_ptr(), before);
    EXPECT_EQ(counts.allocs + counts.reallocs + counts.markers, 0u);
}

TEST(VecReserve, ExactTakesNoMinimumAndNoDoubling) {
    Vec<u8> v;
    v.reserve_exact(3);
    EXPECT_EQ(v.capacity(), 3u);
    // Fills the vector to length 3, so the next request must grow it: to 3 + 1 = 4, where doubling
    // would give 6.
    v.extend_from_slice({reinterpret_cast<const u8*>("abc"), 3});
    v.reserve_exact(1);
    EXPECT_EQ(v.capacity(), 4u);
}

TEST(VecReserve, OverflowingRequestFailsAndLeavesTheVectorAlone) {
    Vec<u8> v;
    v.push(42);
    const u8* before = v.as_ptr();
    alloc_counter::Scope scope;
    // With length 1, the first request wraps usize when added to the length. The second does not
    // wrap, but 2^63 + 1 bytes is above the largest allowed block size, 2^63 - 1. Both must fail
    // before the allocator is called.
    for (usize additional : {~usize{0}, (usize{1} << 63)}) {
        SCOPED_TRACE(additional);
        auto r = v.try_reserve(additional);
        ASSERT_TRUE(r.is_err());
        EXPECT_TRUE(r.error().is_capacity_overflow());
        auto e = v.try_reserve_exact(additional);
        ASSERT_TRUE(e.is_err());
        EXPECT_TRUE(e.error().is_capacity_overflow());
    }
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v.as_ptr(), before);
    EXPECT_EQ(v[0], 42);
    EXPECT_EQ(counts.allocs + counts.reallocs + counts.markers, 0u);
}

TEST(VecReserve, RefusedAllocationIsReportedWithItsLayout) {
    alloc_counter::Scope scope;
    // Requests of 100 bytes or more are refused from here on.
    alloc_counter::refuse_from = 100;
    Vec<u64> v;
    auto r = v.try_reserve(13);  // 13 * 8 = 104 bytes
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), TryReserveError::alloc_error({104, 8}));
    EXPECT_EQ(v.capacity(), 0u);
    // Without a block the pointer is just the element alignment, 8 for u64, and must not be read
    // through.
    EXPECT_EQ(reinterpret_cast<usize>(v.as_ptr()), 8u);

    // A refused realloc keeps the old block and contents.
    alloc_counter::refuse_from = ~usize{0};
    // The limit is lifted for this push, so the vector owns a real block of 4 * 8 = 32 bytes
    // before the next refusal.
    v.push(5);
    alloc_counter::refuse_from = 100;
    // Needs 1 + 20 = 21 elements, or 168 bytes, which is over the limit.
    ASSERT_TRUE(v.try_reserve(20).is_err());
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(v[0], 5u);
}

TEST(TryReserveErrorForms, DisplayAndDebug) {
    struct Case {
        TryReserveError e;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {TryReserveError::capacity_overflow(),
         "memory allocation failed because the computed capacity exceeded the collection's maximum",
         "TryReserveError { kind: CapacityOverflow }"},
        {TryReserveError::alloc_error({100, 1}),
         "memory allocation failed because the memory allocator returned an error",
         "TryReserveError { kind: AllocError { layout: Layout { size: 100, align: 1 } } }"},
    };
    // A width of 200 is longer than either display text, so any padding would be visible.
    core::fmt::FormattingOptions wide{core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_HAS_WIDTH, 200, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug);
        // Display ignores width.
        EXPECT_EQ(fmt_test::run(&core::fmt::Display<TryReserveError>::fmt, &c.e, wide), c.display);
        EXPECT_EQ(fmt_test::run(&core::fmt::Debug<TryReserveError>::fmt, &c.e, {core::fmt::DEFAULT_OPTIONS, 0, 0}),
                  c.debug);
    }
    // A failed first piece stops the write.
    fmt_test::Sink s;
    s.fail_at = 0;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<fmt_test::Sink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    // The formatter returns true on failure.
    EXPECT_TRUE(core::fmt::Display<TryReserveError>::fmt(&cases[0].e, f));
    EXPECT_EQ(s.str_calls, 0);
}

TEST(VecToVec, CopiesAtExactLengthAndEmptyAllocatesNothing) {
    alloc_counter::Scope scope;
    Vec<u8> empty = Vec<u8>::to_vec({reinterpret_cast<const u8*>(""), 0});
    // Again the bare alignment, 1 for bytes, in place of a block.
    EXPECT_EQ(reinterpret_cast<usize>(empty.as_ptr()), 1u);
    EXPECT_EQ(counts.markers + counts.allocs, 0u);
    Vec<u8> v = Vec<u8>::to_vec({reinterpret_cast<const u8*>("hello"), 5});
    // The exact length, not the minimum of 8 that pushing would give.
    EXPECT_EQ(v.capacity(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()), "hello");
    EXPECT_EQ(counts.markers, 1u);
    EXPECT_EQ(counts.allocs, 1u);
}

TEST(VecEdit, InsertRemoveSwapRemoveSplitOff) {
    Vec<u32> v;
    for (u32 i = 0; i < 5; i++) v.push(i);  // 0 1 2 3 4
    v.insert(0, 9, KELM_HERE());            // 9 0 1 2 3 4
    // Index 6 equals the length, which is allowed and appends.
    v.insert(6, 8, KELM_HERE());            // 9 0 1 2 3 4 8
    EXPECT_EQ(v.remove(2, KELM_HERE()), 1u);  // 9 0 2 3 4 8
    // The last element, 8, moves into the hole, so order is not kept.
    EXPECT_EQ(v.swap_remove(0), 9u);        // 8 0 2 3 4
    Vec<u32> tail = v.split_off(3, KELM_HERE());
    EXPECT_EQ(std::vector<u32>(v.begin(), v.end()), (std::vector<u32>{8, 0, 2}));
    EXPECT_EQ(std::vector<u32>(tail.begin(), tail.end()), (std::vector<u32>{3, 4}));
}

TEST(VecPanics, Texts) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and each case builds its own
        // vector.
        void (*f)();
        const char* want;
    };
    const Case cases[] = {
        {"overflowing reserve",
         [] {
             Vec<u8> v;
             v.push(1);
             v.reserve(~usize{0});
         },
         "capacity overflow"},
        {"oversized exact reserve", [] { Vec<u64>().reserve_exact(usize{1} << 61); }, "capacity overflow"},
        {"insert", [] { Vec<u32>().insert(3, 1, KELM_HERE()); }, "insertion index (is 3) should be <= len (is 0)"},
        {"remove",
         [] {
             Vec<u32> v;
             v.push(1);
             v.remove(1, KELM_HERE());
         },
         "removal index (is 1) should be < len (is 1)"},
        {"swap_remove", [] { Vec<u32>().swap_remove(0); }, "swap_remove index (is 0) should be < len (is 0)"},
        {"split_off", [] { Vec<u32>().split_off(2, KELM_HERE()); }, "`at` split index (is 2) should be <= len (is 0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_test::panic_text(c.f), c.want) << c.name;
}

// The body runs in a child process, so the refusal limit set there does not reach other tests.
// Reserving 100 bytes on an empty vector asks for exactly 100, the first refused size.
TEST(VecDeath, RefusedInfallibleReservationReachesTheFailureHandler) {
    EXPECT_DEATH(
        {
            alloc_counter::refuse_from = 100;
            Vec<u8> v;
            v.reserve(100);
        },
        "memory allocation of 100 bytes failed");
}

}  // namespace

namespace {

// The vector dies as the lambda ends, so a panic from its element must be able to leave the
// vector's destructor. A noexcept destructor would terminate the process instead.
TEST(Vec, PanickingElementDropUnwinds) {
    EXPECT_EQ(text_test::panic_text([] {
                  Vec<kelm_test::PanicOnDrop> v;
                  v.push(kelm_test::PanicOnDrop{});
              }),
              "drop panicked");
}

}  // namespace
