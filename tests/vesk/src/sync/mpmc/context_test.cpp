/*
 * Checks that a new Context describes the thread that made it, starts with nothing selected and no
 * packet, and carries an id that differs between two threads.
 */
#include <vesk/sync/mpmc/context.hpp>

#include <thread>

#include <gtest/gtest.h>

#include <vesk/sync/mpmc/waker.hpp>
#include <vesk/thread/current.hpp>

namespace {

using vesk::sync::mpmc::context::Context;

TEST(ChannelContext, FreshRecordForTheCallingThread) {
    usize other_id = 0;
    std::thread([&] {
        Context c = Context::new_();
        const auto& in = c.get();
        EXPECT_EQ(in.thread.id().value, vesk::thread::current::id::ID);
        EXPECT_EQ(in.thread.block(), vesk::thread::current::current().block());
        EXPECT_EQ(in.select.load(), 0u);
        EXPECT_EQ(in.packet.load(), nullptr);
        EXPECT_EQ(in.thread_id, vesk::sync::mpmc::waker::current_thread_id());
        other_id = in.thread_id;
    }).join();
    // The join above orders the write to other_id before the read below, so a plain usize is
    // enough.
    Context mine = Context::new_();
    EXPECT_NE(mine.get().thread_id, other_id);
}

}  // namespace
