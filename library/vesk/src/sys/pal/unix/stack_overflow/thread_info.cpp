#include <vesk/sys/pal/unix/stack_overflow/thread_info.hpp>

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <alloc/alloc.hpp>
#include <core/panicking.hpp>
#include <vesk/sync/poison/mutex.hpp>
#include <vesk/sys/thread/os_tid.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::sys::pal::unix::stack_overflow::thread_info {

std::atomic<usize> OVERFLOW_INFO_SPIN{0};

namespace {

::vesk::sync::poison::mutex::Mutex<::core::Unit> OVERFLOW_INFO_WRITER_MUTEX;

// The map lives in storage that is never destroyed. MAP_READY is written
// only with the spin word held (by a writer), and read by the handler
// with it held, so a plain flag serves.
alignas(InfoMap) u8 MAP_STORAGE[sizeof(InfoMap)];
bool MAP_READY = false;

InfoMap& map() { return *std::launder(reinterpret_cast<InfoMap*>(MAP_STORAGE)); }

void free_name(ThreadInfo& info) {
    if (info.name_ptr != nullptr && info.name_len != 0) __kelmc::__kelm_dealloc(info.name_ptr, info.name_len, 1);
    info.name_ptr = nullptr;
}

// A writer's hold on the map: the writer mutex, then the spin word.
// Released in the opposite order.
class WriteLock {
    ::vesk::sync::poison::mutex::MutexGuard<::core::Unit> mutex_;
    UnlockOnDrop spin_;

    static ::vesk::sync::poison::mutex::MutexGuard<::core::Unit> lock_mutex() {
        // A poisoned mutex guards no data: use it all the same.
        auto r = OVERFLOW_INFO_WRITER_MUTEX.lock();
        if (r.is_ok()) return std::move(r.value());
        return r.error().into_inner();
    }

public:
    WriteLock() : mutex_(lock_mutex()) {
        usize me = current_identity();
        // Writers are serialised by the mutex, so the only other holder is
        // the handler of a faulting thread, which either releases the word
        // soon or aborts the process. Never sleep in pause() here: a
        // handler that released the word sends no signal to wake us.
        for (u32 round = 0;; round++) {
            usize expected = 0;
            // Acquire: the map as the last holder left it.
            if (OVERFLOW_INFO_SPIN.compare_exchange_weak(expected, me, std::memory_order_acquire,
                                                         std::memory_order_relaxed))
                break;
            if (expected == me) {
                ::core::panicking::panic(
                    "internal error: entered unreachable code: the thread info setup logic isn't recursive",
                    KELM_HERE());
            }
            if (round < 100) {
                sched_yield();
            } else {
                struct timespec ts = {0, 1000000};
                nanosleep(&ts, nullptr);
            }
        }
        if (!MAP_READY) {
            ::new (MAP_STORAGE) InfoMap();
            MAP_READY = true;
        }
    }
};

}  // namespace

usize current_identity() { return reinterpret_cast<usize>(__errno_location()); }

void set_current_info(usize start, usize end) {
    u64 os_tid = static_cast<u64>(::vesk::sys::thread::os_tid::current_os_tid());
    ThreadInfo info{nullptr, 0, {start, end}, os_tid};
    if (::core::option::Option<::core::Str> n = ::vesk::thread::current::current_name()) {
        if (n->len != 0) {
            info.name_ptr = __kelmc::__kelm_alloc(n->len, 1);
            if (info.name_ptr == nullptr) ::alloc::alloc::handle_alloc_error({n->len, 1});
            __builtin_memcpy(info.name_ptr, n->ptr, n->len);
        } else {
            info.name_ptr = reinterpret_cast<u8*>(1);  // an empty name: dangling, never freed
        }
        info.name_len = n->len;
    }
    usize me = current_identity();
    WriteLock lock;
    ::core::option::Option<ThreadInfo> old = map().insert(me, info);
    if (old) free_name(*old);
}

void remove_current_info() {
    usize me = current_identity();
    WriteLock lock;
    ::core::option::Option<ThreadInfo> old = map().remove(me);
    if (old) free_name(*old);
}

const ThreadInfo* lookup_locked(usize identity) {
    if (!MAP_READY) return nullptr;
    ::core::option::Option<const ThreadInfo*> v = map().get(identity);
    return v ? *v : nullptr;
}

}  // namespace vesk::sys::pal::unix::stack_overflow::thread_info
