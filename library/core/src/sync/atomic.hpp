// `core::sync::atomic::Atomic<T>`: an integer or boolean cell that threads
// share, one value of T's width. Loads and stores name their ordering.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::sync::atomic {

enum class Ordering : int {
    Relaxed = __ATOMIC_RELAXED,
    Release = __ATOMIC_RELEASE,
    Acquire = __ATOMIC_ACQUIRE,
    AcqRel = __ATOMIC_ACQ_REL,
    SeqCst = __ATOMIC_SEQ_CST,
};

template <class T>
struct Atomic {
    T v;

    constexpr explicit Atomic(T value) : v(value) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    T load(Ordering o) const { return __atomic_load_n(&v, static_cast<int>(o)); }
    void store(T value, Ordering o) { __atomic_store_n(&v, value, static_cast<int>(o)); }
};
static_assert(sizeof(Atomic<u32>) == 4 && sizeof(Atomic<bool>) == 1);

}  // namespace core::sync::atomic

// Each loads the cell once (relaxed) and formats the value: integers as
// their Debug form (decimal, or hexadecimal under the debug-hex options),
// booleans as "true"/"false" through padding. One function per width and
// signedness, since a signed value in hexadecimal shows its own width's
// two's-complement bits; usize and isize are u64 and i64 here.
namespace core::fmt {
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<bool>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<i8>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<u8>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<i16>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<u16>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<i32>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<u32>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<i64>);
KELM_FMT_FORM(Debug, ::core::sync::atomic::Atomic<u64>);
}  // namespace core::fmt
