#include <vesk/sys/sync/rwlock/futex.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "panic_capture.hpp"
#include "futex_count.hpp"

namespace {

using namespace vesk::sys::sync::rwlock::futex;
using namespace std::chrono_literals;

// Bounded, so that a lock taking a wrong path fails the test instead of
// hanging it.
bool wait_for_state(const RwLock& l, u32 want) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (l.state.load() != want)
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::yield();
    return true;
}

TEST(FutexRwLock, FastPathsMoveTheCountField) {
    RwLock l;
    l.read();
    l.read();
    EXPECT_EQ(l.state.load(), 2u);
    l.read_unlock();
    l.read_unlock();
    EXPECT_EQ(l.state.load(), 0u);
    l.write();
    EXPECT_EQ(l.state.load(), RW_WRITE_HELD);
    l.write_unlock();
    EXPECT_EQ(l.state.load(), 0u);
}

TEST(FutexRwLock, TheReaderLimitPanics) {
    RwLock l;
    l.state = RW_READER_LIMIT;  // as if 1,073,741,822 readers held it
    auto p = panic_test::capture_panic([&] { l.read(); });
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->message, "too many active read locks on RwLock");
    EXPECT_TRUE(p->can_unwind);
    EXPECT_NE(p->file.find("rwlock"), std::string::npos) << p->file;
    EXPECT_EQ(l.state.load(), RW_READER_LIMIT);
}

TEST(FutexRwLock, WakeWriterOrReadersWithNobodyAsleep) {
    struct {
        u32 state;
        u32 notify_bumps;
        long wakes;  // wake calls on either word
    } cases[] = {
        {RW_WRITERS_PARKED, 1, 1},
        // No writer was really asleep: the readers are woken at once.
        {RW_WRITERS_PARKED | RW_READERS_PARKED, 1, 2},
        {RW_READERS_PARKED, 0, 1},
    };
    for (const auto& c : cases) {
        RwLock l;
        l.state = c.state;
        futex_count::watch(nullptr);
        l.wake_writer_or_readers(c.state);
        EXPECT_EQ(l.state.load(), 0u) << std::hex << c.state;
        EXPECT_EQ(l.writer_notify.load(), c.notify_bumps) << std::hex << c.state;
        EXPECT_EQ(futex_count::wakes.load(), c.wakes) << std::hex << c.state;
    }
    RwLock l;
    auto p = panic_test::capture_panic([&] { l.wake_writer_or_readers(RW_WRITERS_PARKED | 1); });
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->message, "assertion failed: is_unlocked(state)");
}

// A reader arriving while a writer sleeps and readers hold the lock sleeps
// too; the last reader's unlock wakes the writer first and leaves the
// readers bit set; the writer's unlock then wakes the reader.
TEST(FutexRwLock, ASleepingWriterGoesBeforeNewReaders) {
    RwLock l;
    l.read();
    std::atomic<bool> writer_has_it{false}, reader_has_it{false};
    std::atomic<u32> state_at_write{0};
    std::atomic<bool> reader_was_in_at_write{true};
    std::thread w([&] {
        l.write();
        state_at_write = l.state.load();
        reader_was_in_at_write = reader_has_it.load();
        writer_has_it = true;
        std::this_thread::sleep_for(20ms);
        l.write_unlock();
    });
    EXPECT_TRUE(wait_for_state(l, RW_WRITERS_PARKED | 1));
    std::this_thread::sleep_for(50ms);  // let the writer reach its sleep
    std::thread r([&] {
        l.read();
        reader_has_it = true;
        l.read_unlock();
    });
    EXPECT_TRUE(wait_for_state(l, RW_WRITERS_PARKED | RW_READERS_PARKED | 1)) << std::hex << l.state.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(reader_has_it.load());
    l.read_unlock();
    w.join();
    r.join();
    EXPECT_TRUE(writer_has_it.load());
    EXPECT_FALSE(reader_was_in_at_write.load());
    // Write-held, readers bit kept, and the writer kept the writers bit
    // because it had slept.
    EXPECT_EQ(state_at_write.load(), RW_WRITERS_PARKED | RW_READERS_PARKED | RW_WRITE_HELD);
    EXPECT_TRUE(reader_has_it.load());
    EXPECT_EQ(l.state.load(), 0u);
}

TEST(FutexRwLock, AWriterIsNotStarvedByAStreamOfReaders) {
    RwLock l;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&] {
            while (!stop) {
                l.read();
                // Hold it a while, so the readers' holds overlap.
                auto until = std::chrono::steady_clock::now() + 200us;
                while (std::chrono::steady_clock::now() < until) {
                }
                l.read_unlock();
                reads++;
            }
        });
    while (reads < 100) std::this_thread::yield();
    std::atomic<bool> wrote{false};
    std::thread w([&] {
        l.write();
        wrote = true;
        l.write_unlock();
    });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!wrote && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(wrote.load()) << "writer starved";
    stop = true;
    w.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(l.state.load() & RW_COUNT_MASK, 0u);
}

TEST(FutexRwLock, MixedReadersAndWritersKeepTheDataConsistent) {
    RwLock l;
    long a = 0, b = 0;  // invariant under the lock: a == b
    std::atomic<long> torn{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 6; t++)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 20000; i++) {
                if ((i + t) % 4 == 0) {
                    l.write();
                    a++;
                    b++;
                    l.write_unlock();
                } else {
                    l.read();
                    if (a != b) torn++;
                    l.read_unlock();
                }
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, 6 * 5000);
    EXPECT_EQ(l.state.load(), 0u);
}

}  // namespace
