/*
 * Tests the reference-counted thread record and the parking built on it. The first tests build
 * records with chosen ids and names and look at the stored bytes, the reported name, the debug
 * text and the reference counts. The Park tests use the records of real threads: unpark leaves a
 * token or wakes a sleeper, and park consumes the token or sleeps until one comes. Park blocks the
 * calling thread, so it is called only on the caller's own record, while unpark may come from
 * elsewhere.
 */
#include <vesk/thread/thread.hpp>

#include <atomic>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/rt.hpp>
#include <vesk/thread/current.hpp>

namespace {

using vesk::thread::id::ThreadId;
using vesk::thread::thread::Thread;
namespace tt = vesk::thread::thread;

// strlen stops at the first NUL, so names with an interior NUL are built with an explicit length
// instead.
alloc::string::String text(const char* s) { return alloc::string::String::from(core::Str(s, strlen(s))); }

std::string name_of(const Thread& t) {
    auto n = t.name();
    return n ? std::string(n->c_ptr(), n->len) : std::string("<none>");
}

TEST(Thread, RecordLayoutAndNames) {
    Thread a = Thread::new_(ThreadId{5}, core::option::Some(text("x")));
    const tt::Inner* in = a.as_raw();
    EXPECT_EQ(in->id.value, 5u);
    EXPECT_EQ(in->name.len, 2u);  // the byte and its NUL
    EXPECT_EQ(in->name.ptr[1], 0);
    EXPECT_EQ(in->park_state.load(), tt::PARK_IDLE);
    EXPECT_EQ(name_of(a), "x");
    // The raw form points two words into the block.
    EXPECT_EQ(reinterpret_cast<const u8*>(in) - reinterpret_cast<const u8*>(a.block()), 16);

    Thread empty = Thread::new_(ThreadId{6}, core::option::Some(text("")));
    // An empty name still stores its NUL, so it stays different from no name at all.
    EXPECT_EQ(empty.as_raw()->name.len, 1u);
    EXPECT_EQ(name_of(empty), "");

    Thread long_name = Thread::new_(ThreadId{7}, core::option::Some(text("a-name-of-twenty-two!!")));
    EXPECT_EQ(long_name.as_raw()->name.len, 23u);
    EXPECT_EQ(name_of(long_name), "a-name-of-twenty-two!!");
}

TEST(Thread, UnnamedReportsMainOnlyForTheStartupId) {
    // The startup id is a process-wide variable, so it is saved here and put back at the end.
    u64 saved = vesk::rt::STARTUP_THREAD_ID;
    Thread t = Thread::new_(ThreadId{42}, core::option::None);
    // The same record is asked again after each change: "main" is not stored in it but worked out
    // on each call by comparing ids.
    vesk::rt::STARTUP_THREAD_ID = 0;
    EXPECT_EQ(name_of(t), "<none>");
    vesk::rt::STARTUP_THREAD_ID = 41;
    EXPECT_EQ(name_of(t), "<none>");
    vesk::rt::STARTUP_THREAD_ID = 42;
    EXPECT_EQ(name_of(t), "main");
    // A name of its own wins even when the id is the startup id.
    Thread named = Thread::new_(ThreadId{42}, core::option::Some(text("worker")));
    EXPECT_EQ(name_of(named), "worker");
    vesk::rt::STARTUP_THREAD_ID = saved;
}

std::string debug(const Thread& t) { return kelm_test::format<"{:?}">(t); }

TEST(Thread, DebugForm) {
    u64 saved = vesk::rt::STARTUP_THREAD_ID;
    vesk::rt::STARTUP_THREAD_ID = 3;
    EXPECT_EQ(debug(Thread::new_(ThreadId{3}, core::option::None)), "Thread { id: ThreadId(3), name: Some(\"main\"), .. }");
    EXPECT_EQ(debug(Thread::new_(ThreadId{4}, core::option::None)), "Thread { id: ThreadId(4), name: None, .. }");
    // The quote inside the name comes out escaped in the debug text.
    EXPECT_EQ(debug(Thread::new_(ThreadId{5}, core::option::Some(text("a\"b")))),
              "Thread { id: ThreadId(5), name: Some(\"a\\\"b\"), .. }");
    vesk::rt::STARTUP_THREAD_ID = saved;
}

TEST(Thread, ClonesShareOneBlockAndRawRoundTrips) {
    Thread a = Thread::new_(ThreadId{7}, core::option::None);
    {
        Thread b(a);
        EXPECT_EQ(b.block(), a.block());
        EXPECT_EQ(a.strong_count(), 2u);
        // into_raw passes b's reference on to the raw pointer, so the count stays at 2 and b's
        // destructor releases nothing.
        const tt::Inner* raw = static_cast<Thread&&>(b).into_raw();
        EXPECT_EQ(a.strong_count(), 2u);
        // from_raw takes over that same reference without adding one; when c is dropped the count
        // falls back to 1. Calling it twice on one raw pointer would release the block too early.
        Thread c = Thread::from_raw(raw);
        EXPECT_EQ(c.id().value, 7u);
    }
    EXPECT_EQ(a.strong_count(), 1u);
    EXPECT_EQ(a.weak_count(), 1u);
}

TEST(ThreadDeathTest, InteriorNulInNamePanics) {
    // noexcept: the panic may not unwind into the test framework.
    EXPECT_DEATH([]() noexcept {
        // The explicit length of 3 carries the NUL into the name. The error reports its index, 1,
        // and then all the bytes.
        Thread::new_(ThreadId{1}, core::option::Some(alloc::string::String::from(core::Str("a\0b", 3))));
    }(),
                 "thread name may not contain interior null bytes: NulError\\(1, \\[97, 0, 98\\]\\)");
    // A name of 16 bytes or more is searched by words.
    EXPECT_DEATH([]() noexcept {
        // 17 letters, the NUL at index 17 and two more letters make 20 bytes, so the NUL lies past
        // the first 16.
        Thread::new_(ThreadId{1},
                     core::option::Some(alloc::string::String::from(core::Str("abcdefghijklmnopq\0st", 20))));
    }(),
                 "NulError\\(17, \\[97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, "
                 "0, 115, 116\\]\\)");
}

TEST(Park, TokenBeforeParkReturnsAtOnceAndIsConsumed) {
    Thread me = vesk::thread::current::current();
    me.unpark();
    me.unpark();  // several unparks leave one token
    EXPECT_EQ(me.as_raw()->park_state.load(), tt::PARK_TOKEN_READY);
    me.park();
    EXPECT_EQ(me.as_raw()->park_state.load(), tt::PARK_IDLE);
    // The token is gone: a timed park now waits its full time.
    auto t0 = std::chrono::steady_clock::now();
    // A leftover token would end this wait early and fail the 30 ms check.
    me.park_timeout(core::time::Duration::from_millis(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    EXPECT_EQ(me.as_raw()->park_state.load(), tt::PARK_IDLE);
}

TEST(Park, ZeroTimeoutConsumesTokenWithoutSleeping) {
    Thread me = vesk::thread::current::current();
    auto t0 = std::chrono::steady_clock::now();
    // No token is present here: the call must time out at once and set the state back to idle. The
    // second call finds a token and must consume it.
    me.park_timeout(core::time::Duration::zero());
    me.unpark();
    me.park_timeout(core::time::Duration::zero());
    // The bound is generous so that a slow machine doesn't fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(me.as_raw()->park_state.load(), tt::PARK_IDLE);
}

TEST(Park, UnparkWakesASleepingThread) {
    // Points to a local on the other thread's stack, so it may be used only while that thread is
    // still in its function.
    std::atomic<Thread*> sleeper{nullptr};
    std::atomic<bool> woke{false};
    std::thread t([&] {
        Thread me = vesk::thread::current::current();
        sleeper = &me;
        me.park();
        woke = true;
        sleeper = nullptr;
    });
    while (sleeper.load() == nullptr) std::this_thread::yield();
    // Copied before the unpark, while the sleeper's own handle is still alive; the copy keeps the
    // record valid afterwards.
    Thread other(*sleeper.load());
    // Wait until it really sleeps, then wake it.
    while (other.as_raw()->park_state.load() != tt::PARK_SLEEPING) std::this_thread::yield();
    // The state is set before the thread actually blocks, so this pause gives it time to get
    // there.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(woke.load());
    other.unpark();
    t.join();
    EXPECT_TRUE(woke.load());
}

// Strict alternation through park/unpark only: a lost wake-up hangs the
// test (and its timeout fails it).
TEST(Park, PingPongLosesNoWakeUp) {
    constexpr int rounds = 100000;
    Thread main_rec = vesk::thread::current::current();
    std::atomic<Thread*> peer{nullptr};
    // The start value -1 matches no move, so the peer waits until main has made move 0.
    std::atomic<int> turn{-1};  // 2i: the peer's move i, 2i+1: main's move i
    std::thread t([&] {
        Thread me = vesk::thread::current::current();
        peer = &me;
        for (int i = 0; i < rounds; i++) {
            while (turn.load(std::memory_order_acquire) != 2 * i) me.park();
            // The turn is stored before the unpark, so a woken thread finds the new value when it
            // checks again. If main isn't parked yet, the token makes its next park return at
            // once.
            turn.store(2 * i + 1, std::memory_order_release);
            main_rec.unpark();
        }
        while (turn.load() != 2 * rounds) me.park();
    });
    while (peer.load() == nullptr) std::this_thread::yield();
    // The peer can't leave its function before the turns are played, so its handle is still alive
    // for this copy.
    Thread p(*peer.load());
    for (int i = 0; i < rounds; i++) {
        turn.store(2 * i, std::memory_order_release);
        p.unpark();
        while (turn.load(std::memory_order_acquire) != 2 * i + 1) main_rec.park();
    }
    // The last round ends with turn 199,999; 200,000 releases the peer from its closing wait.
    turn.store(2 * rounds);
    p.unpark();
    t.join();
}

}  // namespace
