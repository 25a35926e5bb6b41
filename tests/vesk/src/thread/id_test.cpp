/*
 * Checks how thread ids are handed out: a counter shared by the whole process is raised by one and
 * the new value becomes the id. Some tests set that counter and call ThreadId::new_ directly; the
 * last one goes through current::id::get_or_init, which takes an id when a thread first needs one
 * and then keeps it. Because the counter is shared, a test that overwrites it in this process must
 * put the old value back.
 */
#include <vesk/thread/id.hpp>

#include <algorithm>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

#include <vesk/thread/current.hpp>
#include <std_text.hpp>

namespace {

using vesk::thread::id::THREAD_ID_COUNTER;
using vesk::thread::id::ThreadId;

TEST(ThreadId, CountsFromOneUpByOne) {
    // Restored at the end, so that threads started by later tests don't receive ids already in
    // use.
    u64 saved = THREAD_ID_COUNTER.load();
    THREAD_ID_COUNTER.store(0);
    EXPECT_EQ(ThreadId::new_().value, 1u);
    EXPECT_EQ(ThreadId::new_().value, 2u);
    // One id is left: the counter goes from 2^64 - 2 to 2^64 - 1, and that largest value is still
    // handed out.
    THREAD_ID_COUNTER.store(~u64{0} - 1);
    EXPECT_EQ(ThreadId::new_().value, ~u64{0});
    THREAD_ID_COUNTER.store(saved);
}

TEST(ThreadIdDeathTest, ExhaustedCounterPanics) {
    // noexcept: the panic may not unwind into the test framework.
    EXPECT_DEATH([]() noexcept {
        // The death test runs this in a child process, so the parent's counter is untouched and
        // needs no restoring.
        THREAD_ID_COUNTER.store(~u64{0});
        ThreadId::new_();
    }(),
                 "failed to generate unique thread ID: bitspace exhausted");
}

TEST(ThreadId, DebugForm) {
    struct Case {
        u64 id;
        const char* plain;
        const char* pretty;
    } cases[] = {{1, "ThreadId(1)", "ThreadId(\n    1,\n)"}, {18446744073709551615u, "ThreadId(18446744073709551615)", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ThreadId id{c.id};
        alloc::string::String plain = alloc::fmt::format::format_inner(core::fmt::format_args<"{:?}">(id));
        EXPECT_EQ(kelm_test::std_string(plain), c.plain);
        if (c.pretty) {
            alloc::string::String pretty = alloc::fmt::format::format_inner(core::fmt::format_args<"{:#?}">(id));
            EXPECT_EQ(kelm_test::std_string(pretty), c.pretty);
        }
    }
}

// 64 threads released together each take an id on first need: all
// distinct, and together exactly the next 64 values.
TEST(ThreadId, UniqueAcrossThreadsStartedAtOnce) {
    constexpr int n = 64;
    // Nothing else may take an id between this load and the joins, or the run base + 1 to base +
    // 64 would have gaps.
    u64 base = THREAD_ID_COUNTER.load();
    std::vector<u64> ids(n);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (int i = 0; i < n; i++)
        ts.emplace_back([&, i] {
            ready++;
            while (!go) std::this_thread::yield();
            // Each thread writes only its own slot, and the vector is sized beforehand, so no lock
            // is needed.
            ids[i] = vesk::thread::current::id::get_or_init().value;
            // Stable once assigned.
            EXPECT_EQ(vesk::thread::current::id::get_or_init().value, ids[i]);
            EXPECT_EQ(vesk::thread::current::id::ID, ids[i]);
        });
    while (ready != n) std::this_thread::yield();
    go = true;
    for (auto& t : ts) t.join();
    // Threads get their ids in no fixed order; once sorted, a duplicate or a gap shows up as a
    // mismatch at some index.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < n; i++) EXPECT_EQ(ids[i], base + 1 + i);
}

}  // namespace
