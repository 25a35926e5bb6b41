/*
 * Checks the record behind current(): made on first use, shared by later calls and given up at
 * thread exit. CURRENT holds either a marker, such as CURRENT_UNSET or CURRENT_DESTROYED, or the
 * record's raw pointer, so new threads are used to start from the unset state. To look at a thread
 * after its locals are destroyed, a later pthread key runs a chosen action, which reports through
 * globals.
 */
#include <vesk/thread/current.hpp>

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

#include <vesk/sys/thread_local/guard/key.hpp>

namespace {

namespace cur = vesk::thread::current;
using vesk::thread::thread::Thread;

TEST(Current, FirstUseRegistersOneRecordWithTheThreadsId) {
    std::thread([] {
        EXPECT_EQ(cur::CURRENT, cur::CURRENT_UNSET);
        u64 id = cur::id::get_or_init().value;  // id assigned before the record
        Thread a = cur::current();
        Thread b = cur::current();
        EXPECT_EQ(a.block(), b.block());
        EXPECT_EQ(a.id().value, id);
        EXPECT_EQ(cur::CURRENT, reinterpret_cast<usize>(a.as_raw()));
        EXPECT_EQ(a.strong_count(), 3u);  // registration + a + b
        EXPECT_TRUE(a.name().is_none());
    }).join();
}

TEST(Current, ThreadExitReleasesTheRegistration) {
    Thread* kept = nullptr;
    std::thread([&] { kept = new Thread(cur::current()); }).join();
    // Only the copy in kept is left, so the exiting thread gave its own reference back.
    EXPECT_EQ(kept->strong_count(), 1u);
    delete kept;
}

TEST(Current, SpawnRegistrationRule) {
    std::thread([] {
        Thread rec = Thread::new_unnamed(vesk::thread::id::ThreadId::new_());
        u64 id = rec.id().value;
        EXPECT_TRUE(cur::set_current(rec));
        EXPECT_EQ(cur::id::ID, id);
        EXPECT_EQ(cur::current().block(), rec.block());
        // Already registered: refused.
        EXPECT_FALSE(cur::set_current(Thread::new_unnamed(vesk::thread::id::ThreadId{id})));
    }).join();
    std::thread([] {
        cur::id::get_or_init();
        // An id that is not the record's: refused, nothing changes.
        EXPECT_FALSE(cur::set_current(Thread::new_unnamed(vesk::thread::id::ThreadId::new_())));
        EXPECT_EQ(cur::CURRENT, cur::CURRENT_UNSET);
    }).join();
}

// A pthread key created after the library's runs after its destructor in
// the same round: by then the thread's locals are destroyed.
pthread_key_t late_key;
// Globals, because the actions are plain function pointers and cannot capture.
u64 late_id, unnamed_id;
usize late_slot;
bool unnamed_has_name;
void (*late_action)();

void late_dtor(void*) {
    // Read before the action runs, so it shows the state left by thread exit alone.
    late_slot = cur::CURRENT;
    late_action();
}

void run_thread_with_late_destructor(void (*action)()) {
    // The library's key must exist before late_key is created, so that late_key gets the higher
    // number checked below.
    vesk::sys::thread_local_::guard::key::enable();
    ASSERT_EQ(pthread_key_create(&late_key, &late_dtor), 0);
    ASSERT_GT(late_key, static_cast<pthread_key_t>(vesk::sys::thread_local_::guard::key::TLS_DTOR_KEY.load()));
    late_action = action;
    std::thread([] {
        late_id = cur::current().id().value;
        // A key's destructor runs only for a non-null value; late_dtor ignores the value itself.
        pthread_setspecific(late_key, reinterpret_cast<void*>(1));
    }).join();
    pthread_key_delete(late_key);
}

TEST(Current, AfterDestructionOrUnnamedGivesAFreshRecordWithTheOldId) {
    run_thread_with_late_destructor([] {
        Thread t = cur::current_or_unnamed();
        unnamed_id = t.id().value;
        unnamed_has_name = t.name().is_some();
    });
    EXPECT_EQ(late_slot, cur::CURRENT_DESTROYED);
    EXPECT_EQ(unnamed_id, late_id);
    EXPECT_FALSE(unnamed_has_name);
}

TEST(CurrentDeathTest, CurrentAfterDestructionPanics) {
    EXPECT_DEATH(run_thread_with_late_destructor([] { cur::current(); }),
                 "use of vesk::thread::current\\(\\) is not possible after the thread's local data has "
                 "been destroyed");
}

}  // namespace
