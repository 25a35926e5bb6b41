/*
 * Formats an atomic for debugging by loading its value once and handing that copy to the Debug
 * form of the plain type. One shared template does the work, and the macro defines a thin
 * forwarding fmt for bool and each listed integer type.
 */
#include <core/sync/atomic.hpp>

namespace {

template <class T>
bool debug_atomic(const void* value, ::core::fmt::Formatter& f) {
    using ::core::sync::atomic::Atomic;
    using ::core::sync::atomic::Ordering;
    // Relaxed makes the read itself atomic but orders no other memory, so the printed value may
    // already be outdated.
    T v = static_cast<const Atomic<T>*>(value)->load(Ordering::Relaxed);
    return ::core::fmt::Debug<T>::fmt(&v, f);
}

}  // namespace

// bool pads "true"/"false"; the integers print their Debug forms.
#define KELM_ATOMIC_DEBUG(T)                                                                        \
    bool core::fmt::Debug<::core::sync::atomic::Atomic<T>>::fmt(const void* value, Formatter& f) {     \
        return debug_atomic<T>(value, f);                                                           \
    }
KELM_ATOMIC_DEBUG(bool)
KELM_ATOMIC_DEBUG(::core::i8)
KELM_ATOMIC_DEBUG(::core::u8)
KELM_ATOMIC_DEBUG(::core::i16)
KELM_ATOMIC_DEBUG(::core::u16)
KELM_ATOMIC_DEBUG(::core::i32)
KELM_ATOMIC_DEBUG(::core::u32)
KELM_ATOMIC_DEBUG(::core::i64)
KELM_ATOMIC_DEBUG(::core::u64)
#undef KELM_ATOMIC_DEBUG
