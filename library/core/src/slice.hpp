// `core::slice`: byte-slice operations, the in-place unstable sorts, and
// the error of taking several disjoint mutable elements.
#pragma once

#include <type_traits>

#include <core/fmt/traits.hpp>
#include <core/ops/range.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/slice/sort/unstable.hpp>

namespace core::slice {

using ::core::panic::location::Location;

// Whether the first (last) needle.len bytes of s are the needle; false when
// the needle is longer than s, true for an empty needle.
bool starts_with(Slice<u8> s, Slice<u8> needle);
bool ends_with(Slice<u8> s, Slice<u8> needle);

// Moves the bytes of `src` (an inclusive range, checked first) to `dest`
// within s; the regions may overlap. A destination that cannot hold them
// panics "dest is out of bounds" at `loc`.
void copy_within(SliceMut<u8> s, ::core::ops::range::RangeInclusive<usize> src, usize dest, const Location* loc);

// Copies src over dst (the byte instance); different lengths panic (the
// length-mismatch text, at `loc`) and copy nothing.
void copy_from_slice_impl(SliceMut<u8> dst, Slice<u8> src, const Location* loc);

namespace align_to_offsets_ {
// Euclid's remainder loop; gcd(a, 0) = a.
usize gcd(usize a, usize b);
}  // namespace align_to_offsets_

// Why several mutable elements could not be taken at once.
// Display (padded): "an index is out of bounds" or "there were overlapping
// indices".
struct GetDisjointMutError {
    enum Kind : u8 { IndexOutOfBounds = 0, OverlappingIndices = 1 };
    u8 kind;
};

// The unstable sorts of v, in place and without allocation. The sorts move
// elements by copying their bytes, which only trivially copyable types
// allow without a relocation trait of their own.
template <class T, class C>
    requires std::is_trivially_copyable_v<T>
void sort_unstable_by(SliceMut<T> v, C compare) {
    auto is_less = [&](const T& a, const T& b) { return compare(a, b) < 0; };
    sort::unstable::sort(v.ptr, v.len, is_less);
}
template <class T, class K>
    requires std::is_trivially_copyable_v<T>
void sort_unstable_by_key(SliceMut<T> v, K key) {
    auto is_less = [&](const T& a, const T& b) { return key(a) < key(b); };
    sort::unstable::sort(v.ptr, v.len, is_less);
}

}  // namespace core::slice

KELM_FMT_FORM(core::fmt::Display, ::core::slice::GetDisjointMutError);
