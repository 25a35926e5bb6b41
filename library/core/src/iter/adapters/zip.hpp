// `core::iter::adapters::zip::Zip` over two slice iterators: pairs are
// taken in lock step by index; the stored iterators never move.
#pragma once

#include <utility>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/slice/iter.hpp>

namespace core::iter::adapters::zip {

template <class A, class B>
struct Zip {
    using Item = std::pair<decltype(A::ptr), decltype(B::ptr)>;

    A a;
    B b;
    usize index;
    usize len;  // min of the two remaining counts, fixed at creation

    static Zip new_(A a, B b) {
        usize la = a.len(), lb = b.len();
        return {a, b, 0, la < lb ? la : lb};
    }

    // Skips what it can by index, then takes pairs one by one.
    ::core::option::Option<Item> nth(usize n) {
        usize skip = len - index;
        if (n < skip) skip = n;
        index += skip;
        return super_nth(n - skip);
    }

    // The (n + 1)-th pair taken, or none when the pairs run out first.
    ::core::option::Option<Item> super_nth(usize n) {
        while (index < len) {
            usize i = index++;
            if (n == 0) return Item{a.ptr + i, b.ptr + i};
            n--;
        }
        return ::core::option::None;
    }
};

extern template struct Zip<::core::slice::iter::Iter<u16>, ::core::slice::iter::IterMut<u32>>;

}  // namespace core::iter::adapters::zip
