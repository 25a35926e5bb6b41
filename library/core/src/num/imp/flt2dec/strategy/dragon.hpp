// The slow digit generators: exact arithmetic on fixed-size big integers.
// They always succeed; the fast generators fall back on them.
#pragma once

#include <core/num/imp/bignum.hpp>
#include <core/num/imp/flt2dec/decoder.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::flt2dec {

// Digits written at the start of the caller's buffer, with exponent k:
// 0.d1d2…dn × 10^k.
struct Digits {
    Slice<u8> digits;
    i16 exp;
};

}  // namespace core::num::imp::flt2dec

namespace core::num::imp::flt2dec::strategy::dragon {

using ::core::num::imp::bignum::Big32x40;

// x × 10^n for n below 512: powers of five, then one shift.
Big32x40& mul_pow10(Big32x40& x, usize n);

// The fewest digits that read back as the value, the closest of them to it;
// ties between the two closest round up. buf must hold at least 17 bytes.
Digits format_shortest(const decoder::Decoded& d, SliceMut<u8> buf);

// The correctly rounded digits (ties to even), at most buf.len of them and
// none standing for a power of ten below 10^limit.
Digits format_exact(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit);

}  // namespace core::num::imp::flt2dec::strategy::dragon
