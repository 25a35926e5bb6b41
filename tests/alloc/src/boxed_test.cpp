// Box: allocation through the marker and the entry points, no allocation
// for zero-sized values and empty slices, release with the value's layout,
// and no block left behind when a construction unwinds.
#include <alloc/boxed.hpp>
#include <alloc/rc.hpp>
#include <alloc/sync.hpp>

#include <gtest/gtest.h>
#include "panic_text.hpp"
#include <drop_panic.hpp>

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
// Holds at most 255 characters, since note drops what does not fit. A case's log has to stay below
// that for its comparison or counts to mean anything.
char events[256];
usize nevents = 0;
void note(const char* s) {
    while (*s && nevents + 1 < sizeof(events)) events[nevents++] = *s++;
}
}  // namespace
namespace __kelmc {
// Defines the marker function that the library calls ahead of an allocation, so that the log shows
// whether the call was made and in what order.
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
        // Writes the digits from the end of the buffer backwards: 12 stores '2' at index 22 and
        // '1' at 21, and the text starts at num + i. The do loop runs once even for 0, which
        // therefore prints as one digit.
        do num[--i] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0 && i > 0);
        note("malloc(");
        note(num + i);
        note(") ");
    }
    // Forwards to the C library's inner entry point, because a call to malloc here would come back
    // to this function.
    return __libc_malloc(n);
}
extern "C" void free(void* p) {
    // Freeing null releases no block, so it is left out and the frees in the log can be matched
    // with mallocs.
    if (recording && p != nullptr) note("free ");
    __libc_free(p);
}
#define KELM_HAVE_CALL_LOG 1
#endif

namespace {

// Runs fn and returns the log of its allocator calls. The string is built only after recording is
// off, otherwise its own allocation could land in the log. Under AddressSanitizer malloc is not
// replaced: fn still runs with its inner expectations, but the result is an empty string.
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

// A value whose construction unwinds: nothing may stay allocated.
struct MakeFails {
    int v;
    MakeFails() { throw 1; }
};
// Copies of negative values unwind; `live` counts the copies not yet
// destroyed.
int live = 0;
// Objects made from an int leave `live` alone; the copy flag marks those made by copying, and only
// these are counted down again. The throw comes before the increment, and no destructor runs for
// an object whose constructor threw, so a failed copy leaves the count unchanged. The int and the
// flag take 8 bytes together, which gives the slice sizes below.
struct CopyFails {
    int v;
    bool copy = false;
    explicit CopyFails(int x) : v(x) {}
    CopyFails(const CopyFails& o) : v(o.v), copy(true) {
        if (o.v < 0) throw 2;
        live++;
    }
    ~CopyFails() {
        if (copy) live--;
    }
};

// Catches int only, the type that the failing constructors throw. Another exception passes through
// and fails the test.
template <class F>
void swallow(F f) {
    try {
        f();
    } catch (int) {
    }
}

// Each case runs under record and its log is compared with `want`. An empty `want` demands that
// neither the marker nor the allocator was called.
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
             // An empty slice still has a non-null, aligned data pointer: its address is the
             // alignment of u32, which is 4.
             EXPECT_EQ(reinterpret_cast<usize>(b.data()), 4u);
         }, ""},
        {"u32 slice", [] {
             const u32 v[] = {1, 2, 3};
             auto b = Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 3});
             EXPECT_EQ(b[2], 3u);
         }, "marker malloc(12) free "},
        // Every constructing form frees its fresh block when the
        // construction unwinds (a slice also destroys the copies made).
        // A leading '~': the log begins so, and every malloc has its free
        // (the C++ exception object of the test is allocated too).
        {"value constructor unwinds", [] { swallow([] { Box<MakeFails>::new_(); }); }, "~marker malloc(4) "},
        {"slice copy unwinds", [] {
             // Three elements of 8 bytes ask for 24. The first is copied, the second throws and
             // the third is not reached, so `live` returns to 0 only if the first copy was
             // destroyed while unwinding.
             const CopyFails v[] = {CopyFails(1), CopyFails(-1), CopyFails(3)};
             swallow([&] { Box<CopyFails[]>::copy_from_slice(core::Slice<CopyFails>{v, 3}); });
             EXPECT_EQ(live, 0);
         }, "~marker malloc(24) "},
        {"interface object move unwinds", [] {
             struct MoveFails {
                 u64 v = 0;
                 MoveFails() = default;
                 MoveFails(MoveFails&&) { throw 3; }
             };
             struct Table {
                 void (*drop)(void*);
                 usize size, align;
             };
             // A null drop entry is enough here, because the move throws before a boxed object
             // exists that could be dropped.
             static const Table t{nullptr, sizeof(MoveFails), alignof(MoveFails)};
             try {
                 alloc::boxed::BoxDyn<Table>::new_(MoveFails{}, &t);
             } catch (int) {
             }
         }, "~marker malloc(8) "},
        {"shared value constructor unwinds",
         [] { swallow([] { alloc::sync::Arc<MakeFails>::new_(); }); }, "~marker malloc(24) "},
        {"shared slice copy unwinds", [] {
             // The two elements take 16 of the 32 bytes; the other 16 are the header in front of
             // them. The single 4-byte value above asks for 24 likewise: 16 + 4, rounded up to a
             // multiple of 8.
             const CopyFails v[] = {CopyFails(1), CopyFails(-1)};
             swallow([&] { alloc::sync::Arc<CopyFails[]>::copy_from_slice(core::Slice<CopyFails>{v, 2}); });
             EXPECT_EQ(live, 0);
         }, "~marker malloc(32) "},
        {"counted value constructor unwinds",
         [] { swallow([] { alloc::rc::Rc<MakeFails>::new_(); }); }, "~marker malloc(24) "},
    };
    for (const auto& c : cases) {
        std::string got = record(c.fn);
#ifdef KELM_HAVE_CALL_LOG
        std::string want = c.want;
        if (!want.empty() && want[0] == '~') {
            auto count = [&](const char* w) {
                usize n = 0;
                // Restarts one character past each hit, so that the same hit is not counted twice;
                // npos ends the loop.
                for (usize at = got.find(w); at != std::string::npos; at = got.find(w, at + 1)) n++;
                return n;
            };
            // A reverse search from position 0 can match only at the very start, which makes this
            // a prefix test.
            EXPECT_EQ(got.rfind(want.substr(1), 0), 0u) << c.name << ": " << got;
            EXPECT_EQ(count("malloc("), count("free ")) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, want) << c.name;
        }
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
    // One destruction in total: the moved-from box gave up its value, and only `moved` destroyed
    // it on leaving the block.
    EXPECT_EQ(drops, 1);
}

TEST(Box, TryNewUninitGivesStorage) {
    u64* p = Box<u64>::try_new_uninit_in();
    ASSERT_NE(p, nullptr);
    *p = 9;
    // The box takes over the storage and will release it, so the value has to be written first and
    // p must not be freed separately.
    auto b = Box<u64>::from_raw(p);
    EXPECT_EQ(*b, 9u);
}

}  // namespace

#include <core/fmt/builder.hpp>
#include <core/option/debug.hpp>

#include "fmt_sink.hpp"

namespace {

TEST(Box, U32SliceDebugIsAList) {
    const u32 v[] = {1, 2, 3};
    auto b = Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 3});
    auto e = Box<u32[]>::copy_from_slice(core::Slice<u32>{nullptr, 0});
    // The same box is rendered compactly and in the alternate form, which puts each element on its
    // own line with a trailing comma. The empty box prints as a bare pair of brackets.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}|{:?}|{:#?}">(b, e, b)),
              "[1, 2, 3]|[]|[\n    1,\n    2,\n    3,\n]");
    core::option::Option<Box<u32[]>> some(Box<u32[]>::copy_from_slice(core::Slice<u32>{v, 1}));
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(some)), "Some([1])");
}

}  // namespace

namespace {

TEST(Box, PanickingDropOfTheValueUnwindsAndFreesTheBlock) {
    // The lambda does nothing but let b go out of scope, so the panic starts in the destructor of
    // the boxed value and its message has to travel out through the box's own destructor.
    EXPECT_EQ(text_test::panic_text([] { auto b = Box<kelm_test::PanicOnDrop>::new_(); }), "drop panicked");
}

}  // namespace
