/*
 * Tests native thread creation and joining by defining three pthread functions in the test
 * program, so that the library's calls land here first. The wrappers follow the globals below:
 * they return an error when told to, and otherwise pass the call to the real function. Tests set a
 * global just before the call under test and reset it right after, so that other thread use is not
 * disturbed. A counting closure shows whether the start record was released.
 */
#include <vesk/sys/thread/unix.hpp>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include <kelm_spawn.hpp>
#include <panic_text.hpp>

// The stack sizes the library asks for, and what the C library answers.
namespace {
enum class Refuse { Never, UnalignedSizes, Always } REFUSE = Refuse::Never;
// Sizes in call order, shared by the tests, so a test that checks them clears the vector first.
std::vector<size_t> ASKED;
int CREATE_ERROR = 0;
int JOIN_ERROR = 0;
}  // namespace

extern "C" int pthread_attr_setstacksize(pthread_attr_t* attr, size_t size) {
    using Fn = int (*)(pthread_attr_t*, size_t);
    // RTLD_NEXT finds the definition after this one in search order; a default lookup could return
    // this wrapper, which would then call itself without end.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
    // Recorded before the refusal, so that a refused size is seen too.
    ASKED.push_back(size);
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (REFUSE == Refuse::Always || (REFUSE == Refuse::UnalignedSizes && size % page != 0)) return EINVAL;
    return real(attr, size);
}

extern "C" int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
    using Fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (CREATE_ERROR != 0) return CREATE_ERROR;
    return real(t, a, f, arg);
}

extern "C" int pthread_join(pthread_t t, void** ret) {
    using Fn = int (*)(pthread_t, void**);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_join"));
    // Returning early leaves the real thread unjoined, so it can still be joined later.
    if (JOIN_ERROR != 0) return JOIN_ERROR;
    return real(t, ret);
}

namespace {

namespace su = vesk::sys::thread::unix;

// A closure that does nothing but count its destruction. A move hands the pointer on and leaves
// null behind, so moved-from objects add nothing and each closure counts once.
struct Probe {
    int* dropped;
    Probe(int* d) : dropped(d) {}
    Probe(Probe&& o) : dropped(std::exchange(o.dropped, nullptr)) {}
    ~Probe() {
        if (dropped) ++*dropped;
    }
    void operator()() {}
};

// The closure's destructor writes through dropped, so the int must outlive the started thread.
vesk::thread::lifecycle::ThreadInit* init_with(int* dropped) {
    auto rec = vesk::thread::thread::Thread::new_unnamed(vesk::thread::id::ThreadId::new_());
    return vesk::thread::lifecycle::ThreadInit::box_new(rec, kelm_test::box_start(Probe(dropped)));
}

TEST(NativeThread, RefusedStackIsRoundedToPagesOnce) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages this is 262145, which is refused; the retry asks for 65 pages, 266240.
    usize big = 64 * page + 1;  // above any minimum, not a page multiple
    REFUSE = Refuse::UnalignedSizes;
    ASKED.clear();
    int dropped = 0;
    auto h = su::Thread::new_(big, init_with(&dropped));
    REFUSE = Refuse::Never;
    ASSERT_TRUE(h.is_ok());
    h.value().join();
    EXPECT_EQ(dropped, 1);  // the closure ran (and was consumed) on the thread
    ASSERT_EQ(ASKED.size(), 2u);
    EXPECT_EQ(ASKED[0], big);
    EXPECT_EQ(ASKED[1], 65 * page);
}

TEST(NativeThread, FailuresDropTheStartRecord) {
    int dropped = 0;
    REFUSE = Refuse::Always;
    auto h = su::Thread::new_(0, init_with(&dropped));
    REFUSE = Refuse::Never;
    ASSERT_TRUE(h.is_err());
    EXPECT_EQ(h.error().kind(), core::io::error::ErrorKind::InvalidInput);
    EXPECT_EQ(dropped, 1);

    CREATE_ERROR = EAGAIN;
    auto g = su::Thread::new_(0, init_with(&dropped));
    CREATE_ERROR = 0;
    ASSERT_TRUE(g.is_err());
    EXPECT_EQ(g.error().raw_os_error().is_some() ? *g.error().raw_os_error() : 0, EAGAIN);
    // The count goes from 1 to 2: the second record was released as well, this time after
    // pthread_create failed.
    EXPECT_EQ(dropped, 2);
}

TEST(NativeThread, ZeroStackGivesTheMinimum) {
    ASKED.clear();
    int dropped = 0;
    auto h = su::Thread::new_(0, init_with(&dropped));
    ASSERT_TRUE(h.is_ok());
    h.value().join();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(ASKED.size(), 1u);
    EXPECT_EQ(ASKED[0], su::min_stack_size(&attr));
    pthread_attr_destroy(&attr);
}

}  // namespace

namespace {

TEST(NativeThread, FailedJoinPanicsWithTheOsError) {
    int dropped = 0;
    auto h = su::Thread::new_(0, init_with(&dropped));
    ASSERT_TRUE(h.is_ok());
    // Saved first, because join consumes the handle.
    pthread_t id = static_cast<pthread_t>(h.value().id());
    JOIN_ERROR = EINVAL;
    std::string text = text_test::panic_text([&] { h.value().join(); });
    JOIN_ERROR = 0;
    EXPECT_EQ(text, "failed to join thread: Invalid argument (os error " + std::to_string(EINVAL) + ")");
    // JOIN_ERROR is 0 again, so this reaches the real join; it also makes sure the thread has
    // ended before dropped is read.
    ASSERT_EQ(pthread_join(id, nullptr), 0) << "the handle was consumed, the thread still joinable";
    EXPECT_EQ(dropped, 1);
}

}  // namespace
