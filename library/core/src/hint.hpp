// `core::hint`: selection without a branch.
#pragma once

#include <type_traits>

#include <core/primitive.hpp>

namespace core::hint {

namespace select_unpredictable_ {
// Destroys the value it points at if dropped while armed: the value not
// chosen is dropped, and should that drop panic the chosen one is not lost.
template <class T>
struct DropOnPanic {
    T* inner;
    ~DropOnPanic() noexcept(std::is_nothrow_destructible_v<T>) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            if (inner != nullptr) inner->~T();
        }
    }
};
extern template struct DropOnPanic<usize>;
}  // namespace select_unpredictable_

// `t` when `condition` holds, else `f`. Integers and pointers are chosen
// by masking, so that the compiler cannot turn the choice into a branch
// that an unpredictable condition would keep mispredicting.
template <class T>
KELM_INLINE T select_unpredictable(bool condition, T t, T f) {
    if constexpr (std::is_pointer_v<T>) {
        __UINTPTR_TYPE__ mask = -static_cast<__UINTPTR_TYPE__>(condition);
        __UINTPTR_TYPE__ a = reinterpret_cast<__UINTPTR_TYPE__>(t), b = reinterpret_cast<__UINTPTR_TYPE__>(f);
        return reinterpret_cast<T>((a & mask) | (b & ~mask));
    } else if constexpr (std::is_integral_v<T>) {
        std::make_unsigned_t<T> mask = -static_cast<std::make_unsigned_t<T>>(condition);
        return static_cast<T>((static_cast<std::make_unsigned_t<T>>(t) & mask) |
                              (static_cast<std::make_unsigned_t<T>>(f) & ~mask));
    } else {
        return condition ? static_cast<T&&>(t) : static_cast<T&&>(f);
    }
}

}  // namespace core::hint
