// Routing of the allocation entry points onto the C library, shown by
// interposing the malloc family in this executable: the library's calls
// bind to these definitions, which record each call and forward to glibc.
#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__)

#include <malloc.h>
#include <string.h>

#include <vector>

#include <alloc/alloc.hpp>
#include <vesk/sys/alloc/unix.hpp>

extern "C" {
// glibc's own entry points. The replacements below must forward to these, since calling malloc
// from inside malloc would recurse.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// One recorded call: fn points to a string literal, and a and b hold its size arguments, 0 where
// there is none.
struct Call {
    const char* fn;
    size_t a, b;
};
// Off except inside a Recorder, so allocations made by the test framework stay out of the trace.
bool recording = false;
Call calls[16];
int ncalls = 0;

// Runs inside the allocator, so it writes to a fixed array; a growing container would call malloc
// again. Calls past the sixteenth are dropped.
void record(const char* fn, size_t a, size_t b) {
    if (recording && ncalls < 16) calls[ncalls++] = {fn, a, b};
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
    record("malloc", n, 0);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    record("calloc", n, m);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    record("realloc", n, 0);
    return __libc_realloc(p, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    record("posix_memalign", align, n);
    void* p = __libc_memalign(align, n);
    // posix_memalign reports failure through its return value, and the out pointer is left
    // untouched.
    if (p == nullptr) return 12;
    *out = p;
    return 0;
}
void free(void* p) {
    // Freeing null has no effect, so it is left out and "free" in a trace means a real block was
    // given back.
    if (p != nullptr) record("free", 0, 0);
    __libc_free(p);
}
}

namespace {

// Starts a fresh trace for its scope. The destructor stops recording even if trace was not called.
struct Recorder {
    Recorder() {
        ncalls = 0;
        recording = true;
    }
    ~Recorder() { recording = false; }
};

// Stops recording first: building the text allocates.
std::string trace() {
    recording = false;
    std::string s;
    for (int i = 0; i < ncalls; i++) {
        if (i) s += " ";
        s += calls[i].fn;
        // A free is shown bare. The second argument appears for posix_memalign and calloc even
        // when it is 0, and otherwise only if nonzero: {"malloc", 16, 0} becomes malloc(16).
        if (strcmp(calls[i].fn, "free") != 0)
            s += "(" + std::to_string(calls[i].a) + (calls[i].b || !strcmp(calls[i].fn, "posix_memalign") ||
                                                             !strcmp(calls[i].fn, "calloc")
                                                         ? "," + std::to_string(calls[i].b)
                                                         : "") +
                 ")";
    }
    return s;
}

// The table pins down when plain malloc may serve. 16 bytes at alignment 8 go to malloc, but 4
// bytes at 8 do not, because the alignment exceeds the size. posix_memalign needs a multiple of
// the pointer size, so an alignment of 4 is raised to 8.
TEST(AllocRouting, FreshBlocksFollowThePlainMallocRule) {
    struct Case {
        size_t size, align;
        bool zeroed;
        const char* want;
    } cases[] = {
        {16, 8, false, "malloc(16)"},
        {4, 8, false, "posix_memalign(8,4)"},  // alignment above the size
        {64, 64, false, "posix_memalign(64,64)"},
        {3, 2, false, "malloc(3)"},
        {1, 4, false, "posix_memalign(8,1)"},  // raised to the minimum alignment
        {24, 8, true, "calloc(24,1)"},
        {8, 16, true, "posix_memalign(16,8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        u8* p;
        {
            // Opened right before the call under test, because SCOPED_TRACE and the other checks
            // may allocate too.
            Recorder r;
            p = c.zeroed ? __kelmc::__kelm_alloc_zeroed(c.size, c.align) : __kelmc::__kelm_alloc(c.size, c.align);
            EXPECT_EQ(trace(), c.want) << c.size << "/" << c.align;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        // posix_memalign does not clear memory, so the over-aligned zeroed case passes only if the
        // bytes are zeroed separately.
        if (c.zeroed)
            for (size_t i = 0; i < c.size; i++) EXPECT_EQ(p[i], 0) << i;
        Recorder r;
        __kelmc::__kelm_dealloc(p, c.size, c.align);
        EXPECT_EQ(trace(), "free");
    }
}

// Plain realloc cannot promise a larger alignment, so those cases take a new block, copy and free
// the old one. The copy covers the smaller of the two sizes: 32 bytes when growing from 32 to 100,
// 8 when shrinking to 8.
TEST(AllocRouting, ReallocationKeepsTheAlignment) {
    struct Case {
        size_t old_size, align, new_size;
        const char* want;
        size_t copied;
    } cases[] = {
        {32, 8, 64, "realloc(64)", 32},
        {32, 16, 8, "posix_memalign(16,8) free", 8},
        {32, 16, 100, "posix_memalign(16,100) free", 32},
        {8, 8, 4, "posix_memalign(8,4) free", 4},  // the new size decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        u8* p = __kelmc::__kelm_alloc(c.old_size, c.align);
        // Gives each byte a distinct nonzero value, 1 for the first, so that missing or shifted
        // bytes show after the move.
        for (size_t i = 0; i < c.old_size; i++) p[i] = static_cast<u8>(i + 1);
        u8* q;
        {
            Recorder r;
            q = __kelmc::__kelm_realloc(p, c.old_size, c.align, c.new_size);
            EXPECT_EQ(trace(), c.want);
        }
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.align, 0u);
        for (size_t i = 0; i < c.copied; i++) ASSERT_EQ(q[i], i + 1) << i;
        __kelmc::__kelm_dealloc(q, c.new_size, c.align);
    }
}

TEST(AllocRouting, RefusalIsNullAndLeavesTheOldBlock) {
    // A request of 2^62 bytes cannot be met; alignment 64 takes it through posix_memalign and
    // alignment 8 through malloc.
    EXPECT_EQ(__kelmc::__kelm_alloc(size_t{1} << 62, 64), nullptr);
    EXPECT_EQ(__kelmc::__kelm_alloc(size_t{1} << 62, 8), nullptr);
    u8* p = __kelmc::__kelm_alloc(32, 16);
    memset(p, 0xAB, 32);
    // A failed move must not free the old block: the caller still owns p, may read all 32 bytes
    // and has to release it.
    EXPECT_EQ(__kelmc::__kelm_realloc(p, 32, 16, size_t{1} << 62), nullptr);
    for (int i = 0; i < 32; i++) EXPECT_EQ(p[i], 0xAB);
    __kelmc::__kelm_dealloc(p, 32, 16);
}

TEST(AllocRouting, MarkerDoesNothing) {
    Recorder r;
    __kelmc::__kelm_no_alloc_shim_is_unstable_v2();
    EXPECT_EQ(ncalls, 0);
}

}  // namespace

#else
TEST(AllocRouting, NeedsAnUninstrumentedBuild) { GTEST_SKIP() << "the sanitizer owns the malloc family"; }
#endif
