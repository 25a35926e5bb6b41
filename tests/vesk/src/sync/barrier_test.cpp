/*
 * Checks which waiters of a Barrier are told they lead, that a round lets nobody through before
 * its last arrival, and what the barrier and its wait result print as.
 */
#include <vesk/sync/barrier.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <std_text.hpp>

namespace {

using vesk::sync::barrier::Barrier;

TEST(Barrier, ZeroOrOneThreadsNeverBlock) {
    for (usize n : {usize{0}, usize{1}}) {
        SCOPED_TRACE(testing::Message() << "barrier of " << n);
        Barrier b(n);
        // A barrier of 0 or 1 is completed by the caller alone, so three waits on one thread all
        // return, each as leader.
        for (int i = 0; i < 3; i++) EXPECT_TRUE(b.wait().is_leader);
    }
}

// Every generation of n arrivals has exactly one leader, and no thread
// passes into generation g+1 before all n reached generation g.
TEST(Barrier, OneLeaderPerGeneration) {
    constexpr int n = 8, generations = 500;
    Barrier b(n);
    std::atomic<int> leaders[generations] = {};
    std::atomic<int> arrived[generations] = {};
    std::vector<std::thread> ts;
    for (int t = 0; t < n; t++)
        ts.emplace_back([&] {
            for (int g = 0; g < generations; g++) {
                // Counting before wait() means that whoever gets past it must see all 8 arrivals
                // of round g. A thread adds to a slot once, so the count stays 8 even when others
                // are already in later rounds.
                arrived[g]++;
                if (b.wait().is_leader) leaders[g]++;
                EXPECT_EQ(arrived[g].load(), n);
            }
        });
    for (auto& t : ts) t.join();
    for (int g = 0; g < generations; g++) EXPECT_EQ(leaders[g].load(), 1) << "generation " << g;
    EXPECT_EQ(b.state.count, 0u);
    EXPECT_EQ(b.state.generation_id, usize(generations));
}

TEST(Barrier, DebugForms) {
    Barrier b(2);
    vesk::sync::barrier::BarrierWaitResult r{true};
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<"{:?} {:?}">(b, r));
    EXPECT_EQ(kelm_test::std_string(s), "Barrier { .. } BarrierWaitResult { is_leader: true }");
}

}  // namespace
