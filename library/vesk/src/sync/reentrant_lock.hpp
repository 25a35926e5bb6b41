// `vesk::sync::reentrant_lock::ReentrantLock`: a mutex that the thread
// holding it may take again; it hands out shared access only.
//
// Layout (fixed; the standard streams and the exit-time flush inline it):
// owner (u64 ThreadId of the holder, 0 when free) at 0, the futex mutex word
// at 8, lock_count (u32 nested acquisitions) at 12, the value after them.
//
// Invariants: owner == 0 and lock_count == 0 while free; owner set and
// lock_count in 1..=u32::MAX while held. Only the holder writes owner and
// lock_count. Another thread may read owner at any time, but it can never
// find its own id there (the holder clears owner before it unlocks the
// mutex, and a thread only stores its own id), so the relaxed accesses to
// owner need no ordering: the futex mutex orders everything else.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/sync/mutex/futex.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::sync::reentrant_lock {

// Panics "lock count overflow in reentrant mutex" at the caller's location.
[[noreturn]] void lock_count_overflow(const ::core::panic::location::Location* loc);

template <class T>
class ReentrantLockGuard;

// Locking needs only shared access to the lock (it may sit in a shared
// pointer or a static reached through a const reference), so every field is
// mutable. The value is still handed out shared: its own interior
// mutability (a RefCell) is reached through `data` by the holder.
template <class T>
struct ReentrantLock {
    mutable std::atomic<u64> owner;
    mutable ::vesk::sys::sync::mutex::futex::Mutex mutex;
    mutable u32 lock_count;
    mutable T data;

    template <class... A>
    constexpr explicit ReentrantLock(A&&... args)
        : owner(0), mutex(), lock_count(0), data(std::forward<A>(args)...) {}
    ReentrantLock(const ReentrantLock&) = delete;
    ReentrantLock& operator=(const ReentrantLock&) = delete;

    ReentrantLockGuard<T> lock(const ::core::panic::location::Location* loc = KELM_HERE()) const {
        u64 me = ::vesk::thread::current::id::get_or_init_inline().value;
        if (owner.load(std::memory_order_relaxed) == me) {
            if (lock_count == ~u32{0}) lock_count_overflow(loc);
            lock_count += 1;
        } else {
            mutex.lock();
            owner.store(me, std::memory_order_relaxed);
            lock_count = 1;
        }
        return ReentrantLockGuard<T>(this);
    }

    // Never blocks: fails when another thread holds the lock, or when the
    // calling thread already holds it u32::MAX times.
    ::core::option::Option<ReentrantLockGuard<T>> try_lock() const {
        u64 me = ::vesk::thread::current::id::get_or_init_inline().value;
        if (owner.load(std::memory_order_relaxed) == me) {
            if (lock_count == ~u32{0}) return ::core::option::None;
            lock_count += 1;
        } else {
            if (!mutex.try_lock()) return ::core::option::None;
            owner.store(me, std::memory_order_relaxed);
            lock_count = 1;
        }
        return ReentrantLockGuard<T>(this);
    }

    // Releases one acquisition; the last one frees the lock.
    void unlock() const {
        lock_count -= 1;
        if (lock_count == 0) {
            owner.store(0, std::memory_order_relaxed);
            mutex.unlock();
        }
    }
};

// Holds one acquisition of the lock; gives shared access to the value.
template <class T>
class ReentrantLockGuard {
    const ReentrantLock<T>* lock_;

public:
    explicit ReentrantLockGuard(const ReentrantLock<T>* l) : lock_(l) {}
    ReentrantLockGuard(ReentrantLockGuard&& o) : lock_(std::exchange(o.lock_, nullptr)) {}
    ReentrantLockGuard(const ReentrantLockGuard&) = delete;
    ReentrantLockGuard& operator=(const ReentrantLockGuard&) = delete;
    ~ReentrantLockGuard() noexcept(false) {
        if (lock_) lock_->unlock();
    }

    const T& operator*() const { return lock_->data; }
    const T* operator->() const { return &lock_->data; }
    const ReentrantLock<T>* lock() const { return lock_; }
};

}  // namespace vesk::sync::reentrant_lock
