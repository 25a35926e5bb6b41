/*
 * Checks that the park functions act on the calling thread's record: a stored token, a timeout or
 * an unpark from another thread ends the park. The last test parks during thread exit, when no
 * record can be made, and expects an abort.
 */
#include <vesk/thread/functions.hpp>

#include <pthread.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <vesk/sys/thread_local/guard/key.hpp>
#include <vesk/thread/current.hpp>

namespace {

namespace fn = vesk::thread::functions;

TEST(ParkFunctions, ParkTheCallingThreadsRecord) {
    vesk::thread::current::current().unpark();
    fn::park();  // the token is there: returns at once
    auto t0 = std::chrono::steady_clock::now();
    // The park above used up the token, so this one has to wait its full time.
    fn::park_timeout_ms(1030);  // 1 s and 30 ms
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1030));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
}

TEST(ParkFunctions, UnparkFromAnotherThreadEndsATimedPark) {
    vesk::thread::thread::Thread me = vesk::thread::current::current();
    std::thread t([&] {
        while (me.as_raw()->park_state.load() != vesk::thread::thread::PARK_SLEEPING) std::this_thread::yield();
        // Sent only once the record reads PARK_SLEEPING, so it ends a park in progress instead of
        // leaving a token for a later one.
        me.unpark();
    });
    auto t0 = std::chrono::steady_clock::now();
    fn::park_timeout(core::time::Duration::from_secs(60));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    t.join();
}

// Keys are created until one is not below the library's, so that this destructor runs after the
// library's.
pthread_key_t late_key;

// park() on a thread whose locals are gone cannot make a record: the panic
// inside the park becomes the guard's abort.
TEST(ParkFunctionsDeathTest, PanicInsideParkAborts) {
    EXPECT_DEATH(
        {
            vesk::sys::thread_local_::guard::key::enable();
            usize lib_key = vesk::sys::thread_local_::guard::key::TLS_DTOR_KEY.load();
            do pthread_key_create(&late_key, [](void*) { fn::park(); });
            while (late_key < lib_key);
            std::thread([] {
                vesk::thread::current::current();
                pthread_setspecific(late_key, reinterpret_cast<void*>(1));
            }).join();
        },
        "fatal runtime error: an irrecoverable error occurred while synchronizing threads, aborting");
}

}  // namespace
