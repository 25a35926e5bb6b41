// Box: allocation through the marker and the entry points, no allocation
// for zero-sized values and empty slices, release with the value's layout.
#include <alloc/boxed.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using alloc::boxed::Box;
using alloc::boxed::box_new_uninit;

// The allocation marker and malloc/free, interposed to record the call
// sequence the library makes.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
namespace {
// A fixed buffer: recording must not allocate.
bool recording = false;
char events[256];
usize nevents = 0;
void note(const char* s) {
    while (*s && nevents + 1 < sizeof(events)) events[nevents++] = *s++;
}
}  // namespace
namespace __kelmc {
void __kelm_no_alloc_shim_is_unstable_v2() {
    if (recording) note("marker ");
}
}  // namespace __kelmc
extern "C" void* malloc(size_t n) {
    if (recording) {
        char num[24];
        int i = 23;
        num[i] = 0;
        size_t v = n;
        do num[--i] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0 && i > 0);
        note("malloc(");
        note(num + i);
        note(") ");
    }
    return __libc_malloc(n);
}
extern "C" void free(void* p) {
    if (recording && p != nullptr) note("free ");
    __libc_free(p);
}
#define KELM_HAVE_CALL_LOG 1
#endif

namespace {

std::string record(void (*fn)()) {
#ifdef KELM_HAVE_CALL_LOG
    nevents = 0;
    recording = true;
    fn();
    recording = false;
    return std::string(events, nevents);
#else
    fn();
    return "";
#endif
}

struct Empty {};

TEST(Box, CallSequence) {
    struct Case {
        const char* name;
        void (*fn)();
        const char* want;
    };
    const Case cases[] = {
        {"u64 box", [] { auto b = Box<u64>::new_(u64{5}); }, "marker malloc(8) free "},
        {"uninit size 0", [] { EXPECT_EQ(box_new_uninit(16, 0), reinterpret_cast<u8*>(16)); }, ""},
        {"empty value", [] { auto b = Box<Empty>::new_(); EXPECT_EQ(reinterpret_cast<usize>(b.get()), 1u); }, ""},
        {"empty slice", [] {
             auto b = Box<u32[]>::copy_from_slice(core::Slice<u32>{nullptr, 0});
             EXPECT_EQ(reinterpret_cast<usize>(b.data()), 4u);
         }, ""},
        {"u32 slice", [] {
             const u32 v[] = {1, 2, 3};
             auto b = Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 3});
             EXPECT_EQ(b[2], 3u);
         }, "marker malloc(12) free "},
    };
    for (const auto& c : cases) {
        std::string got = record(c.fn);
#ifdef KELM_HAVE_CALL_LOG
        EXPECT_EQ(got, c.want) << c.name;
#endif
    }
}

TEST(Box, DestroysValueThenReleases) {
    int drops = 0;
    struct Counted {
        int* d;
        ~Counted() { ++*d; }
    };
    {
        auto b = Box<Counted>::new_(&drops);
        auto moved = static_cast<Box<Counted>&&>(b);
        EXPECT_EQ(moved->d, &drops);
    }
    EXPECT_EQ(drops, 1);
}

TEST(Box, TryNewUninitGivesStorage) {
    u64* p = Box<u64>::try_new_uninit_in();
    ASSERT_NE(p, nullptr);
    *p = 9;
    auto b = Box<u64>::from_raw(p);
    EXPECT_EQ(*b, 9u);
}

}  // namespace

#include <core/fmt/builder.hpp>
#include <core/option/debug.hpp>

#include "../../core/src/fmt/sink.hpp"

namespace {

TEST(Box, U32SliceDebugIsAList) {
    const u32 v[] = {1, 2, 3};
    auto b = Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 3});
    auto e = Box<u32[]>::copy_from_slice(core::Slice<u32>{nullptr, 0});
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}|{:?}|{:#?}">(b, e, b)),
              "[1, 2, 3]|[]|[\n    1,\n    2,\n    3,\n]");
    core::option::Option<Box<u32[]>> some(Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 1}));
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(some)), "Some([1])");
}

}  // namespace
