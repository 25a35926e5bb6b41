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

// `t` when `condition` holds, else `f`, chosen without a branch.
template <class T>
T select_unpredictable(bool condition, T t, T f) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        return __builtin_expect_with_probability(condition, 1, 0.5) ? t : f;
    } else {
        return condition ? static_cast<T&&>(t) : static_cast<T&&>(f);
    }
}

}  // namespace core::hint
