// The key that runs the fallback destructor list at thread exit: created
// once, and set only in threads that need it.
#include <vesk/sys/thread_local/guard/key.hpp>

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

#include <vesk/thread/current.hpp>

namespace {

namespace tl = vesk::sys::thread_local_;

void* key_value() {
    usize k = tl::guard::key::TLS_DTOR_KEY.load();
    return k == 0 ? nullptr : pthread_getspecific(static_cast<pthread_key_t>(k));
}

TEST(ThreadLocalKey, ArmedOnlyByThreadsThatNeedIt) {
    tl::guard::key::enable();
    usize k = tl::guard::key::TLS_DTOR_KEY.load();
    EXPECT_NE(k, 0u);
    std::thread([] { EXPECT_EQ(key_value(), nullptr); }).join();
    std::thread([] {
        auto t = vesk::thread::current::current();
        EXPECT_NE(key_value(), nullptr);
    }).join();
    tl::guard::key::enable();
    EXPECT_EQ(tl::guard::key::TLS_DTOR_KEY.load(), k);  // created once
}

}  // namespace
