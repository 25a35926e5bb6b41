#include <vesk/sys/thread_local/guard/key.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <pthread.h>

#include <core/panicking/trampoline.hpp>
#include <vesk/sys/thread_local/destructors/list.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::sys::thread_local_::guard::key {

constinit std::atomic<usize> TLS_DTOR_KEY{0};

namespace {

pthread_key_t create_key() {
    pthread_key_t k;
    if (pthread_key_create(&k, &enable_::run) != 0) ::vesk::sys::pal::unix::fatal("out of TLS keys");
    return k;
}

// A key other than 0 (0 is the "no key yet" value of TLS_DTOR_KEY).
usize lazy_init() {
    pthread_key_t k = create_key();
    if (k == 0) {
        pthread_key_t k2 = create_key();
        pthread_key_delete(k);
        if (k2 == 0) ::vesk::sys::pal::unix::fatal("assertion failed: key as usize != KEY_SENTVAL");
        k = k2;
    }
    usize expected = 0;
    // AcqRel on success publishes a fully created key; acquire on failure
    // so the winner's key is complete before we use it.
    if (TLS_DTOR_KEY.compare_exchange_strong(expected, k, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
        return k;
    pthread_key_delete(k);
    return expected;
}

}  // namespace

void enable() {
    usize k = TLS_DTOR_KEY.load(std::memory_order_acquire);
    if (k == 0) k = lazy_init();
    // Any non-null value makes the C library call `run` at thread exit.
    pthread_setspecific(static_cast<pthread_key_t>(k), reinterpret_cast<void*>(1));
}

namespace {

void run_body(void*) {
    ::vesk::sys::thread_local_::destructors::list::run_fallback();
    namespace cur = ::vesk::thread::current;
    usize c = cur::CURRENT;
    if (cur::is_record(c)) {
        cur::CURRENT = cur::CURRENT_DESTROYED;
        // Takes over the registration's reference; dropped at the brace.
        ::vesk::thread::thread::Thread registered =
            ::vesk::thread::thread::Thread::from_raw(reinterpret_cast<const ::vesk::thread::thread::Inner*>(c));
    }
}

}  // namespace

// Called by the C library, which cannot be unwound through: a panic here,
// also from a destructor on the list, stops at the no-unwind frame and
// aborts.
void enable_::run(void*) { ::core::panicking::trampoline::do_call_nounwind(&run_body, nullptr); }

}  // namespace vesk::sys::thread_local_::guard::key
