// The two-word byte searches against the C library's memchr/memrchr: every
// start alignment, every length up to 64, needles placed everywhere, and
// fillers that sit next to the needle in value (x ^ 0x80, x ± 1, 0x00, 0xFF)
// so that a faulty zero-byte test shows. Each slice ends its heap block, so
// a read past it is caught under AddressSanitizer.
#include <core/slice/memchr.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using core::slice::memchr::memchr_aligned;
using core::slice::memchr::memrchr;

// A heap block of exactly align + len bytes; the slice is its tail.
struct Block {
    std::unique_ptr<u8[]> storage;
    u8* p;
    usize len;
    Block(usize align, usize n) : storage(new u8[align + n]), p(storage.get() + align), len(n) {}
    core::Slice<u8> slice() const { return {p, len}; }
};

long as_index(const core::option::Option<usize>& r) { return r.is_some() ? long(*r) : -1; }

long libc_memchr(u8 c, const u8* p, usize n) {
    const void* r = n ? std::memchr(p, c, n) : nullptr;
    return r ? static_cast<const u8*>(r) - p : -1;
}
long libc_memrchr(u8 c, const u8* p, usize n) {
    const void* r = n ? ::memrchr(p, c, n) : nullptr;
    return r ? static_cast<const u8*>(r) - p : -1;
}

TEST(Memchr, AgreesWithCLibraryOnRandomInputs) {
    std::mt19937_64 rng(12);
    for (usize align = 0; align < 16; align++) {
        for (usize n = 0; n <= 64; n++) {
            for (int round = 0; round < 40; round++) {
                Block b(align, n);
                u8 c = static_cast<u8>(rng());
                const u8 near[] = {u8(c ^ 0x80), u8(c + 1), u8(c - 1), 0x00, 0xFF, u8(c ^ 0x01)};
                // Density from "absent" to "every few bytes".
                unsigned one_in = round % 4 == 0 ? 0 : 1u << (round % 4 * 2);
                for (usize i = 0; i < n; i++) {
                    u64 r = rng();
                    if (one_in && r % one_in == 0) b.p[i] = c;
                    else if (r & 0x100) b.p[i] = near[(r >> 9) % 6];
                    else b.p[i] = static_cast<u8>(r >> 16);
                    if (!one_in && b.p[i] == c) b.p[i] = u8(c ^ 0x80);
                }
                SCOPED_TRACE(testing::Message() << "align " << align << " len " << n << " round " << round
                                                << " needle " << int(c));
                EXPECT_EQ(as_index(memchr_aligned(c, b.slice())), libc_memchr(c, b.p, n));
                EXPECT_EQ(as_index(memrchr(c, b.slice())), libc_memrchr(c, b.p, n));
            }
        }
    }
}

TEST(Memchr, FindsNeedlesPlacedAtEveryPosition) {
    for (u8 c : {u8(0), u8('x'), u8(0x80), u8(0xFF)}) {
        const u8 filler = c ^ 0x80;
        for (usize align = 0; align < 8; align++) {
            for (usize n = 0; n <= 40; n++) {
                Block b(align, n);
                for (usize first = 0; first <= n; first++) {
                    // first == n: the needle is absent.
                    std::memset(b.p, filler, n);
                    if (first < n) b.p[first] = c;
                    SCOPED_TRACE(testing::Message() << "needle " << int(c) << " align " << align << " len "
                                                    << n << " at " << first);
                    long want = first < n ? long(first) : -1;
                    EXPECT_EQ(as_index(memchr_aligned(c, b.slice())), want);
                    // A second occurrence after the first: memrchr reports it.
                    for (usize second = first + 1; second < n; second++) {
                        b.p[second] = c;
                        ASSERT_EQ(as_index(memrchr(c, b.slice())), long(second)) << "second at " << second;
                        ASSERT_EQ(as_index(memchr_aligned(c, b.slice())), long(first));
                        b.p[second] = filler;
                    }
                    EXPECT_EQ(as_index(memrchr(c, b.slice())), want);
                }
            }
        }
    }
}

}  // namespace
