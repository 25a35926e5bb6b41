// `vesk::sync::poison::mutex::Mutex`: a futex mutex with a poison flag
// around a value.
//
// Layout (fixed; one shape for every value type): the futex word (u32) at 0,
// the poison flag (u8) at 4, the value after them at its own alignment.
#pragma once

#include <new>
#include <utility>

#include <alloc/vec.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/sync/poison.hpp>
#include <vesk/sys/sync/mutex/futex.hpp>

namespace vesk::sync::poison::mutex {

template <class T>
class MutexGuard;

// Locking needs only shared access to the Mutex (it may sit in a shared
// pointer); the lock word, the flag and the value are therefore mutable.
template <class T>
struct Mutex {
    mutable ::vesk::sys::sync::mutex::futex::Mutex inner;
    mutable ::vesk::sync::poison::Flag poison;
    mutable T data;

    template <class... A>
    constexpr explicit Mutex(A&&... args) : inner(), poison(), data(std::forward<A>(args)...) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the lock is held; a poisoned mutex is still locked and
    // its guard handed back inside the error.
    ::vesk::sync::poison::LockResult<MutexGuard<T>> lock() const;

    // None when another thread holds the lock; otherwise as lock().
    ::core::option::Option<::vesk::sync::poison::LockResult<MutexGuard<T>>> try_lock() const {
        if (!inner.try_lock()) return ::core::option::None;
        return make_result(MutexGuard<T>(this));
    }

    bool is_poisoned() const { return poison.get(); }

private:
    ::vesk::sync::poison::LockResult<MutexGuard<T>> make_result(MutexGuard<T>&& g) const {
        if (poison.get())
            return ::core::result::Err(::vesk::sync::poison::PoisonError<MutexGuard<T>>(std::move(g)));
        return std::move(g);
    }
};

// Exclusive access to the value while held. Its release poisons the mutex
// when the thread started panicking after the lock was taken.
template <class T>
class MutexGuard {
    const Mutex<T>* lock_;
    ::vesk::sync::poison::Guard poison_;

public:
    explicit MutexGuard(const Mutex<T>* m) : lock_(m), poison_(m->poison.guard()) {}
    MutexGuard(MutexGuard&& o) : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    ~MutexGuard() noexcept(false) {
        if (lock_) {
            lock_->poison.done(poison_);
            lock_->inner.unlock();
        }
    }

    T& operator*() const { return lock_->data; }
    T* operator->() const { return &lock_->data; }
    bool panicking() const { return poison_.panicking; }
};

// Out of line (not inline) so that an instance made in the library is an
// exported function that callers bind to.
template <class T>
::vesk::sync::poison::LockResult<MutexGuard<T>> Mutex<T>::lock() const {
    inner.lock();
    return make_result(MutexGuard<T>(this));
}

// Locks and uses a poisoned mutex as it is: for the library's own streams
// and sinks, where a panic elsewhere must not stop the output.
template <class T>
MutexGuard<T> lock_ignoring_poison(const Mutex<T>& m) {
    auto r = m.lock();
    if (r.is_ok()) return std::move(r.value());
    return r.error().into_inner();
}

// The instance behind the output-capture sinks lives in the library.
extern template struct Mutex<::alloc::vec::Vec<u8>>;

}  // namespace vesk::sync::poison::mutex
