/*
 * Converts a string to f16, f32 or f64 through one template that the three from_str functions
 * instantiate. The sign is stripped first and ORed into the finished bit pattern, so the stages
 * between work on a magnitude. One scan of the text feeds both quick stages; the slow one reads
 * the same bytes again, because the scan keeps at most 19 digits.
 */
#include <core/num/imp/dec2flt.hpp>

#include <core/num/float_parse.hpp>
#include <core/num/imp/dec2flt/lemire.hpp>
#include <core/num/imp/dec2flt/slow.hpp>
#include <core/result.hpp>

namespace core::num::imp::dec2flt {

namespace {

using ::core::num::float_parse::ParseFloatError;
using ::core::num::float_parse::ParseFloatKind;

// Bytes with bit 5 cleared against upper-case ASCII, so any letter case
// matches (and no byte outside the letters can).
template <usize N>
bool equals_upper(const u8* s, usize len, const char (&word)[N]) {
    // N counts the literal's terminating zero, so the word itself has N - 1 bytes.
    if (len != N - 1) return false;
    for (usize i = 0; i < len; i++)
        if ((s[i] & 0xdf) != static_cast<u8>(word[i])) return false;
    return true;
}

template <class F>
::core::result::Result<F, ParseFloatError> dec2flt(Str text) {
    using I = float_::Info<F>;
    using Bits = typename I::Bits;
    using ::core::result::Err;
    const u8* s = text.ptr;
    usize len = text.len;
    if (len == 0) return Err(ParseFloatError{ParseFloatKind::Empty});
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') {
        s++;
        len--;
        // A lone sign is Invalid, not Empty.
        if (len == 0) return Err(ParseFloatError{ParseFloatKind::Invalid});
    }
    const Bits sign = negative ? I::SIGN : Bits{0};

    parse::ParsedDecimal n;
    if (!parse::scan_number(s, s + len, n)) {
        // None of the words starts with a digit or a point, so the scan can safely go first.
        // Infinity has a zero significand: 0x7f800000 for f32.
        if (equals_upper(s, len, "INF") || equals_upper(s, len, "INFINITY"))
            return I::from_bits(static_cast<Bits>(sign | (static_cast<Bits>(I::INF_POWER) << I::B)));
        if (equals_upper(s, len, "NAN")) return I::from_bits(static_cast<Bits>(sign | I::QUIET_NAN));
        return Err(ParseFloatError{ParseFloatKind::Invalid});
    }

    Bits bits;
    // bits is written only when this returns true.
    if (try_fast_path<F>(n, bits)) return I::from_bits(static_cast<Bits>(bits | sign));

    lemire::BiasedFloat fp = lemire::compute_float<F>(n.exponent, n.mantissa);
    // With digits beyond the 19 kept the true value lies between the
    // mantissa and the mantissa plus one; both must round alike.
    if (n.many_digits && fp.biased_exp >= 0 && fp != lemire::compute_float<F>(n.exponent, n.mantissa + 1))
        fp.biased_exp = lemire::UNDECIDED;
    if (fp.biased_exp < 0) fp = slow::parse_long_mantissa<F>(Slice<u8>{s, len});
    // The hidden bit is absent from the mantissa, so the fields cannot overlap: 1.0 as f64 is
    // mantissa 0 with exponent 1023.
    bits = static_cast<Bits>(fp.mantissa | (static_cast<u64>(fp.biased_exp) << I::B));
    return I::from_bits(static_cast<Bits>(bits | sign));
}

}  // namespace

}  // namespace core::num::imp::dec2flt

namespace core::str::traits {

using ::core::num::float_parse::ParseFloatError;

::core::result::Result<f64, ParseFloatError> FromStr<f64>::from_str(Str s) {
    return ::core::num::imp::dec2flt::dec2flt<f64>(s);
}
::core::result::Result<f32, ParseFloatError> FromStr<f32>::from_str(Str s) {
    return ::core::num::imp::dec2flt::dec2flt<f32>(s);
}
::core::result::Result<f16, ParseFloatError> FromStr<f16>::from_str(Str s) {
    return ::core::num::imp::dec2flt::dec2flt<f16>(s);
}

}  // namespace core::str::traits
