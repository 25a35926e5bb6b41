// The fast digit generators: 64-bit arithmetic with one cached power of ten.
// The `_opt` forms either return digits they can prove correct or decline;
// `format_shortest` and `format_exact` fall back on the big-integer
// generators when they decline.
#pragma once

#include <core/num/imp/flt2dec/decoder.hpp>
#include <core/num/imp/flt2dec/strategy/dragon.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::flt2dec::strategy::grisu {

// 10^k ≈ f × 2^e with f normalised (top bit set) and rounded to nearest.
struct CachedPow {
    u64 f;
    i16 e;
    i16 k;
};
static_assert(sizeof(CachedPow) == 16 && alignof(CachedPow) == 8);

// Entry i holds k = -308 + 8i, for i in 0..=80.
extern const CachedPow CACHED_POW10[81];

::core::option::Option<Digits> format_shortest_opt(const decoder::Decoded& d, SliceMut<u8> buf);
::core::option::Option<Digits> format_exact_opt(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit);

Digits format_shortest(const decoder::Decoded& d, SliceMut<u8> buf);
Digits format_exact(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit);

}  // namespace core::num::imp::flt2dec::strategy::grisu
