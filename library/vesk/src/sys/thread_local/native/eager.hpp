// Eager thread-local slots: a value with a destructor that lives in plain
// thread-local storage, starts as all-zero bytes (no constructor call) and
// registers its destructor on first use.
//
// Layout: the value's bytes, then one EagerSlotState byte.
//
//     __thread EagerSlot<Option<Arc<X>>> SLOT;   // zero bytes = None
//     if (auto* v = SLOT.get()) use(*v); else fallback();
#pragma once

#include <new>
#include <type_traits>

#include <core/primitive.hpp>
#include <vesk/sys/thread_local/abort_on_dtor_unwind.hpp>
#include <vesk/sys/thread_local/destructors/linux_like.hpp>

namespace vesk::sys::thread_local_::native::eager {

enum class EagerSlotState : u8 { Unregistered = 0, Alive = 1, Destroyed = 2 };

template <class T>
struct EagerSlot;

// The thread-exit destructor of a slot: mark it Destroyed, then drop the
// value in place; an unwinding drop aborts.
template <class T>
void drop_value(void* slot) {
    static_cast<EagerSlot<T>*>(slot)->value()->~T();
}

template <class T>
void destroy(void* slot) {
    static_cast<EagerSlot<T>*>(slot)->state = EagerSlotState::Destroyed;
    ::vesk::sys::thread_local_::abort_on_dtor_unwind::call_aborting_on_unwind(&drop_value<T>, slot);
}

// Precondition on T: all-zero bytes are a valid initial value of T.
template <class T>
struct EagerSlot {
    alignas(T) u8 bytes[sizeof(T)];
    EagerSlotState state;

    T* value() { return std::launder(reinterpret_cast<T*>(bytes)); }

    // The value, registering the destructor on first use; null once the
    // slot was destroyed on this thread (the caller applies its fallback).
    KELM_INLINE T* get() {
        if (state == EagerSlotState::Alive) return value();
        if (state == EagerSlotState::Destroyed) return nullptr;
        return initialize();
    }

    KELM_NOINLINE T* initialize() {
        ::vesk::sys::thread_local_::destructors::linux_like::register_(this, &destroy<T>);
        state = EagerSlotState::Alive;
        return value();
    }
};

}  // namespace vesk::sys::thread_local_::native::eager
