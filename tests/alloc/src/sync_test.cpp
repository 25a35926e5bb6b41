// Arc: the block layout, the count protocol (value destroyed on the last
// strong drop, block released on the last weak one), weak upgrades, and the
// never-freed block of empty shared slices.
#include <alloc/sync.hpp>

#include <gtest/gtest.h>
#include <drop_panic.hpp>

#include <string>

#include "panic_text.hpp"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using alloc::sync::Arc;
using alloc::sync::arcinner_layout_for_value_layout;
using alloc::sync::Weak;

// Freed pointers, recorded while `recording` is set (the library's release
// path ends in free for blocks aligned to at most 8).
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void __libc_free(void*);
namespace {

std::atomic<bool> recording{false};
void* freed[64];
std::atomic<int> nfreed{0};
}  // namespace
extern "C" void free(void* p) {
    if (recording.load(std::memory_order_relaxed)) {
        int i = nfreed.fetch_add(1);
        if (i < 64) freed[i] = p;
    }
    __libc_free(p);
}
#define KELM_HAVE_FREE_LOG 1
#endif

namespace {

bool was_freed(const void* p) {
#ifdef KELM_HAVE_FREE_LOG
    for (int i = 0; i < nfreed.load() && i < 64; i++)
        if (freed[i] == p) return true;
#endif
    return false;
}

struct FreeLog {
    FreeLog() {
#ifdef KELM_HAVE_FREE_LOG
        nfreed = 0;
        recording = true;
#endif
    }
    ~FreeLog() {
#ifdef KELM_HAVE_FREE_LOG
        recording = false;
#endif
    }
};

struct Counted {
    int* drops;
    ~Counted() { ++*drops; }
};

TEST(ArcLayout, BlockLayoutRule) {
    struct Case {
        usize align, size, want_align, want_size;
    };
    const Case cases[] = {
        {8, 8, 8, 24},    {32, 40, 32, 96}, {1, 1, 8, 24},  {1, 0, 8, 16},
        {16, 1, 16, 32},  {64, 1, 64, 128}, {4, 12, 8, 32}, {8, (usize{1} << 63) - 24, 8, (usize{1} << 63) - 8},
    };
    for (const auto& c : cases) {
        auto l = arcinner_layout_for_value_layout(c.align, c.size);
        EXPECT_EQ(l.align, c.want_align) << c.align << "/" << c.size;
        EXPECT_EQ(l.size, c.want_size) << c.align << "/" << c.size;
    }
    // The C++ block type agrees with the rule.
    struct alignas(32) Wide {
        u8 b[40];
    };
    struct Empty {};
    EXPECT_EQ(Arc<Empty>::block_layout().size, 16u);  // a zero-sized value: counts only
    EXPECT_EQ(Arc<u64>::block_layout().size, 24u);
    EXPECT_EQ(Arc<Wide>::block_layout().size, 96u);
    EXPECT_EQ(Arc<Wide>::block_layout().align, 32u);
    EXPECT_EQ(__builtin_offsetof(alloc::sync::ArcInner<Wide>, data), 32u);
    EXPECT_EQ(__builtin_offsetof(alloc::sync::ArcInner<u8>, data), 16u);
}

TEST(ArcLayout, OversizedValuePanics) {
    const std::string want = "called `Result::unwrap()` on an `Err` value: LayoutError";
    EXPECT_EQ(text_test::panic_text([] { arcinner_layout_for_value_layout(8, (usize{1} << 63) - 23); }), want);
    EXPECT_EQ(text_test::panic_text([] { arcinner_layout_for_value_layout(1, ~usize{0} - 8); }), want);
    EXPECT_EQ(text_test::panic_text([] { arcinner_layout_for_value_layout(64, (usize{1} << 63) - 64 - 63); }), want);
}

TEST(Arc, BlockHoldsCountsThenValue) {
    auto a = Arc<u64>::new_(u64{0x1122334455667788});
    auto b = a;
    auto w = a.downgrade();
    const usize* block = reinterpret_cast<const usize*>(reinterpret_cast<const u8*>(a.get()) - 16);
    EXPECT_EQ(block[0], 2u);  // strong
    EXPECT_EQ(block[1], 2u);  // one weak plus the joint one
    EXPECT_EQ(block[2], 0x1122334455667788u);
    EXPECT_EQ(a.strong_count(), 2u);
    EXPECT_EQ(a.weak_count(), 1u);
}

TEST(Arc, LastStrongDropDestroysValueButWeakKeepsBlock) {
    FreeLog log;
    int drops = 0;
    const void* block;
    {
        auto w = [&] {
            auto a = Arc<Counted>::new_(&drops);
            block = reinterpret_cast<const u8*>(a.get()) - 16;
            auto up = a.downgrade().upgrade();
            EXPECT_TRUE(up.is_some());
            return a.downgrade();
        }();
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(w.strong_count(), 0u);
        EXPECT_TRUE(w.upgrade().is_none());
        EXPECT_FALSE(was_freed(block));
        auto w2 = w;  // weak clones keep the block too
    }
    EXPECT_EQ(drops, 1);
#ifdef KELM_HAVE_FREE_LOG
    EXPECT_TRUE(was_freed(block));
#endif
}

TEST(Arc, DanglingWeakNeverCounts) {
    auto w = Weak<u64>::new_();
    auto w2 = w;
    EXPECT_TRUE(w2.upgrade().is_none());
    EXPECT_EQ(w.strong_count(), 0u);
}  // dropping both touches no memory (the pointer is usize::MAX)

struct Throws {
    ~Throws() noexcept(false) { throw 7; }
};

TEST(Arc, UnwindingDestructorStillGivesUpWeakReference) {
    FreeLog log;
    const void* block = nullptr;
    bool caught = false;
    auto w = Weak<Throws>::new_();
    try {
        auto a = Arc<Throws>::new_();
        w = a.downgrade();
        block = reinterpret_cast<const u8*>(a.get()) - 16;
    } catch (int) {
        caught = true;
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(reinterpret_cast<const usize*>(block)[1], 1u);  // only `w` is left
    try {
        auto a = Arc<Throws>::new_();
        block = reinterpret_cast<const u8*>(a.get()) - 16;
    } catch (int) {
    }
#ifdef KELM_HAVE_FREE_LOG
    EXPECT_TRUE(was_freed(block));
#endif
}

// Concurrent clones and drops from many threads: exactly one destruction,
// after every other owner's writes (each thread writes its slot before its
// drop; the destructor sees them all).
TEST(Arc, ConcurrentDropsDestroyOnceAfterAllWrites) {
    constexpr int kThreads = 8;
    struct Slots {
        int v[kThreads] = {};
        int* sum;
        ~Slots() {
            for (int x : v) *sum += x;
        }
    };
    for (int round = 0; round < 20; round++) {
        int sum = 0;
        {
            std::vector<std::thread> ts;
            {
                auto a = Arc<Slots>::new_();
                const_cast<Slots*>(a.get())->sum = &sum;
                for (int t = 0; t < kThreads; t++)
                    // The thread takes its copy over inside its body: a
                    // captured Arc may unwind when dropped, which the
                    // thread state's destructor must not.
                    ts.emplace_back([t, held = new Arc<Slots>(a)] {
                        Arc<Slots> c = std::move(*held);
                        delete held;
                        for (int i = 0; i < 200; i++) {
                            auto tmp = c;
                            (void)tmp;
                        }
                        const_cast<Slots*>(c.get())->v[t] = t + 1;
                    });
            }
            for (auto& t : ts) t.join();
        }
        EXPECT_EQ(sum, kThreads * (kThreads + 1) / 2);
    }
}

TEST(ArcSlice, EmptySlicesShareTheStaticBlock) {
    auto& blk = alloc::sync::STATIC_INNER_SLICE;
    {
        std::vector<Arc<u32[]>> v;
        for (int i = 0; i < 100; i++) {
            auto e = Arc<u32[]>::empty();
            v.push_back(e);
            v.push_back(Arc<u32[]>::copy_from_slice(core::Slice<u32>{nullptr, 0}));
        }
        EXPECT_EQ(v[7].block(), &blk);
        EXPECT_EQ(v[7].len(), 0u);
        EXPECT_EQ(blk.strong, 201u);
    }
    for (int i = 0; i < 1000; i++) {
        auto e = Arc<u64[]>::empty();
        auto c = e;
    }
    EXPECT_EQ(blk.strong, 1u);
    EXPECT_EQ(blk.weak, 1u);
}

TEST(ArcSlice, CopiesElementsAndDestroysThemOnce) {
    int drops = 0;
    {
        Counted src[3] = {{&drops}, {&drops}, {&drops}};
        auto a = Arc<Counted[]>::copy_from_slice(core::Slice<Counted>{src, 3});
        auto b = a;
        EXPECT_EQ(b.len(), 3u);
        EXPECT_EQ(b[2].drops, &drops);
        EXPECT_EQ(reinterpret_cast<const u8*>(b.data()) - static_cast<const u8*>(b.block()), 16);
    }
    EXPECT_EQ(drops, 6);  // three copies in the block, three sources
}

}  // namespace

namespace {

TEST(Arc, PanickingDropOfTheLastReferenceUnwinds) {
    EXPECT_EQ(text_test::panic_text([] {
                  auto a = Arc<kelm_test::PanicOnDrop>::new_();
                  auto b = a;
              }),
              "drop panicked");
}

}  // namespace
