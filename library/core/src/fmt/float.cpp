// The float forms: classify, pick the sign text, generate digits (fast
// generator first, big integers when it declines), lay them out as parts
// and pad them as a whole. Shortest digits without a width go to the sink
// piece by piece as they are laid out, with no parts in between.
#include <core/fmt/float.hpp>

#include <core/fmt/zeros.hpp>
#include <core/num/imp/flt2dec/decoder.hpp>
#include <core/num/imp/flt2dec.hpp>
#include <core/num/imp/flt2dec/strategy/grisu.hpp>
#include <core/num/imp/fmt.hpp>
#include <core/panicking.hpp>

namespace core::fmt::float_ {

namespace {

namespace flt2dec = ::core::num::imp::flt2dec;
using flt2dec::decoder::FloatClass;
using flt2dec::decoder::SignedDecoded;
using ::core::num::imp::fmt::Formatted;
using ::core::num::imp::fmt::Part;

template <usize N>
Part text(const char (&s)[N]) {
    return Part::byte_run(reinterpret_cast<const u8*>(s), N - 1);
}

template <usize N>
[[noreturn]] KELM_COLD void fail(const char (&msg)[N]) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, KELM_HERE());
}

// "-" for a set sign bit (also -0.0 and -inf), "+" under the '+' flag, and
// nothing for NaN whatever its sign bit.
Str sign_text(const SignedDecoded& d, bool plus) {
    if (d.full.cls == FloatClass::NotANumber) return Str("");
    if (d.negative) return Str("-");
    return plus ? Str("+") : Str("");
}

bool pad(Formatter& f, Str sign, const Part* parts, usize n) {
    Formatted fm{sign, Slice<Part>{parts, n}};
    return f.pad_formatted_parts(fm);
}

// NaN and infinity read the same in every notation.
bool special(Formatter& f, Str sign, FloatClass cls) {
    Part p = cls == FloatClass::NotANumber ? text("NaN") : text("inf");
    return pad(f, sign, &p, 1);
}

// "0", or "0." and that many zeros.
bool zero_decimal(Formatter& f, Str sign, usize frac_digits) {
    Part parts[2];
    if (frac_digits == 0) {
        parts[0] = text("0");
        return pad(f, sign, parts, 1);
    }
    parts[0] = text("0.");
    parts[1] = Part::zero_run(frac_digits);
    return pad(f, sign, parts, 2);
}

// The decimal layout of digits_to_dec_str written as it is laid out when
// no width applies: the same pieces, one write_str each (a zero run one
// per 64 zeros, none when empty), that its parts would produce.
bool dec_unpadded(Formatter& f, Str sign, Slice<u8> d, i16 exp, usize frac) {
    if (d.len == 0) fail("assertion failed: !buf.is_empty()");
    if (d.ptr[0] <= '0') fail("assertion failed: buf[0] > b'0'");
    void* sink = f.sink;
    bool (*const write_str)(void*, Str) = f.sink_vtable->write_str;
    using zeros::write_zeros;
    usize n = d.len;
    if (sign.len != 0 && write_str(sink, sign)) return true;
    if (exp <= 0) {
        usize minus_exp = static_cast<usize>(-static_cast<i32>(exp));
        if (write_str(sink, Str("0.", 2)) || write_zeros(sink, write_str, minus_exp) || write_str(sink, Str(d.ptr, n)))
            return true;
        return frac > n && frac - n > minus_exp && write_zeros(sink, write_str, frac - n - minus_exp);
    }
    usize e = static_cast<usize>(exp);
    if (e < n) {
        if (write_str(sink, Str(d.ptr, e)) || write_str(sink, Str(".", 1)) || write_str(sink, Str(d.ptr + e, n - e)))
            return true;
        return frac > n - e && write_zeros(sink, write_str, frac - (n - e));
    }
    if (write_str(sink, Str(d.ptr, n)) || write_zeros(sink, write_str, e - n)) return true;
    return frac > 0 && (write_str(sink, Str(".", 1)) || write_zeros(sink, write_str, frac));
}

template <class T>
bool decimal_shortest(Formatter& f, bool plus, u16 min_frac, T v) {
    SignedDecoded d = flt2dec::decoder::decode(v);
    Str sign = sign_text(d, plus);
    if (d.full.cls < FloatClass::Zero) return special(f, sign, d.full.cls);  // NaN, infinity
    if (d.full.cls == FloatClass::Zero) return zero_decimal(f, sign, min_frac);
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    auto r = flt2dec::strategy::grisu::format_shortest(d.full.finite, SliceMut<u8>{buf, sizeof buf});
    if (f.options.width == 0) return dec_unpadded(f, sign, r.digits, r.exp, min_frac);
    Part parts[4];
    auto laid = flt2dec::digits_to_dec_str(r.digits, r.exp, min_frac, SliceMut<Part>{parts, 4});
    return pad(f, sign, laid.ptr, laid.len);
}

template <class T>
bool decimal_exact(Formatter& f, bool plus, u16 frac, T v) {
    SignedDecoded d = flt2dec::decoder::decode(v);
    Str sign = sign_text(d, plus);
    if (d.full.cls < FloatClass::Zero) return special(f, sign, d.full.cls);  // NaN, infinity
    if (d.full.cls == FloatClass::Zero) return zero_decimal(f, sign, frac);
    u8 buf[1024];
    usize maxlen = flt2dec::estimate_max_buf_len(d.full.finite.exp);
    if (maxlen > sizeof buf) fail("assertion failed: buf.len() >= maxlen");
    i16 limit = frac < 32768 ? static_cast<i16>(-static_cast<i32>(frac)) : i16{-32768};
    auto r = flt2dec::strategy::grisu::format_exact(d.full.finite, SliceMut<u8>{buf, maxlen}, limit);
    // Digits at or below the limit mean the value rounds to zero here; it
    // keeps its sign.
    if (r.exp <= limit) return zero_decimal(f, sign, frac);
    Part parts[4];
    auto laid = flt2dec::digits_to_dec_str(r.digits, r.exp, frac, SliceMut<Part>{parts, 4});
    return pad(f, sign, laid.ptr, laid.len);
}

// The exponential layout of shortest digits (no fraction asked for)
// written as it is laid out when no width applies: the same pieces, one
// write_str each, that the parts of digits_to_exp_str would produce.
bool exp_shortest_unpadded(Formatter& f, Str sign, Slice<u8> d, i16 exp, bool upper) {
    if (d.len == 0) fail("assertion failed: !buf.is_empty()");
    if (d.ptr[0] <= '0') fail("assertion failed: buf[0] > b'0'");
    void* sink = f.sink;
    bool (*const write_str)(void*, Str) = f.sink_vtable->write_str;
    if (sign.len != 0 && write_str(sink, sign)) return true;
    if (write_str(sink, Str(d.ptr, 1))) return true;
    if (d.len > 1 && (write_str(sink, Str(".", 1)) || write_str(sink, Str(d.ptr + 1, d.len - 1)))) return true;
    // The printed exponent is exp - 1, the power of ten of the first digit.
    unsigned e = exp > 0 ? static_cast<unsigned>(exp - 1) : static_cast<unsigned>(1 - static_cast<i32>(exp));
    Str letter = exp > 0 ? (upper ? Str("E", 1) : Str("e", 1)) : (upper ? Str("E-", 2) : Str("e-", 2));
    if (write_str(sink, letter)) return true;
    u8 buf[5];
    usize at = sizeof buf;
    do {
        buf[--at] = static_cast<u8>('0' + e % 10);
        e /= 10;
    } while (e != 0);
    return write_str(sink, Str(buf + at, sizeof buf - at));
}

template <class T>
bool exponential_shortest(Formatter& f, bool plus, bool upper, T v) {
    SignedDecoded d = flt2dec::decoder::decode(v);
    Str sign = sign_text(d, plus);
    if (d.full.cls < FloatClass::Zero) return special(f, sign, d.full.cls);  // NaN, infinity
    if (d.full.cls == FloatClass::Zero) {
        Part p = upper ? text("0E0") : text("0e0");
        return pad(f, sign, &p, 1);
    }
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    auto r = flt2dec::strategy::grisu::format_shortest(d.full.finite, SliceMut<u8>{buf, sizeof buf});
    if (f.options.width == 0) return exp_shortest_unpadded(f, sign, r.digits, r.exp, upper);
    Part parts[6];
    auto laid = flt2dec::digits_to_exp_str(r.digits, r.exp, 0, upper, SliceMut<Part>{parts, 6});
    return pad(f, sign, laid.ptr, laid.len);
}

template <class T>
bool exponential_exact(Formatter& f, bool plus, u16 precision, bool upper, T v) {
    SignedDecoded d = flt2dec::decoder::decode(v);
    Str sign = sign_text(d, plus);
    if (d.full.cls < FloatClass::Zero) return special(f, sign, d.full.cls);  // NaN, infinity
    if (d.full.cls == FloatClass::Zero) {
        Part parts[3];
        if (precision == 0) {
            parts[0] = upper ? text("0E0") : text("0e0");
            return pad(f, sign, parts, 1);
        }
        parts[0] = text("0.");
        parts[1] = Part::zero_run(precision);
        parts[2] = upper ? text("E0") : text("e0");
        return pad(f, sign, parts, 3);
    
    }
    u8 buf[1024];
    usize maxlen = flt2dec::estimate_max_buf_len(d.full.finite.exp);
    usize trunc = maxlen > precision ? usize{precision} + 1 : maxlen;
    if (trunc > sizeof buf) fail("assertion failed: buf.len() >= sig_digits");
    auto r = flt2dec::strategy::grisu::format_exact(d.full.finite, SliceMut<u8>{buf, trunc}, i16{-32768});
    Part parts[6];
    auto laid = flt2dec::digits_to_exp_str(r.digits, r.exp, precision, upper, SliceMut<Part>{parts, 6});
    return pad(f, sign, laid.ptr, laid.len);
}

// Debug without a precision turns exponential for nonzero magnitudes below
// 1e-4 or from 1e16 on, both rounded to the value's width. NaN compares
// false and stays decimal.
bool debug_exponential(f64 v) {
    f64 a = __builtin_fabs(v);
    return v != 0.0 && (a < 1e-4 || a >= 1e16);
}
bool debug_exponential(f32 v) {
    f32 a = __builtin_fabsf(v);
    return v != 0.0f && (a < 1e-4f || a >= 1e16f);
}
bool debug_exponential(f16 v) {
    // Magnitudes order like their bit patterns. 1e-4 rounds to 0x068E
    // (1.0001659393310547e-4); 1e16 rounds to infinity (0x7C00). Patterns
    // above 0x7C00 are NaN.
    u16 a = v.bits & 0x7FFF;
    return a != 0 && a <= 0x7C00 && (a < 0x068E || a == 0x7C00);
}

template <class T>
bool display(const void* value, Formatter& f) {
    T v = *static_cast<const T*>(value);
    bool plus = (f.options.option_bits & OPT_PLUS) != 0;
    if ((f.options.option_bits & OPT_HAS_PRECISION) != 0) return decimal_exact(f, plus, f.options.precision, v);
    return decimal_shortest(f, plus, 0, v);
}

template <class T>
bool debug(const void* value, Formatter& f) {
    T v = *static_cast<const T*>(value);
    bool plus = (f.options.option_bits & OPT_PLUS) != 0;
    if ((f.options.option_bits & OPT_HAS_PRECISION) != 0) return decimal_exact(f, plus, f.options.precision, v);
    if (debug_exponential(v)) return exponential_shortest(f, plus, false, v);
    return decimal_shortest(f, plus, 1, v);
}

template <class T>
bool exp_form(const void* value, Formatter& f, bool upper) {
    T v = *static_cast<const T*>(value);
    bool plus = (f.options.option_bits & OPT_PLUS) != 0;
    if ((f.options.option_bits & OPT_HAS_PRECISION) != 0)
        return exponential_exact(f, plus, f.options.precision, upper, v);
    return exponential_shortest(f, plus, upper, v);
}

}  // namespace

#define KELM_FMT_FLOAT_DRIVERS(T)                                                                            \
    bool float_to_decimal_common_shortest(Formatter& f, bool plus, u16 min_frac_digits, T v) {              \
        return decimal_shortest(f, plus, min_frac_digits, v);                                                \
    }                                                                                                        \
    bool float_to_decimal_common_exact(Formatter& f, bool plus, u16 frac_digits, T v) {                     \
        return decimal_exact(f, plus, frac_digits, v);                                                       \
    }                                                                                                        \
    bool float_to_exponential_common_shortest(Formatter& f, bool plus, bool upper, T v) {                   \
        return exponential_shortest(f, plus, upper, v);                                                      \
    }                                                                                                        \
    bool float_to_exponential_common_exact(Formatter& f, bool plus, u16 precision, bool upper, T v) {       \
        return exponential_exact(f, plus, precision, upper, v);                                              \
    }

KELM_FMT_FLOAT_DRIVERS(f64)
KELM_FMT_FLOAT_DRIVERS(f32)
KELM_FMT_FLOAT_DRIVERS(f16)

#undef KELM_FMT_FLOAT_DRIVERS

}  // namespace core::fmt::float_

#define KELM_FMT_FLOAT_FORMS(T)                                                                               \
    bool core::fmt::Display<T>::fmt(const void* v, Formatter& f) { return float_::display<T>(v, f); }         \
    bool core::fmt::Debug<T>::fmt(const void* v, Formatter& f) { return float_::debug<T>(v, f); }             \
    bool core::fmt::LowerExp<T>::fmt(const void* v, Formatter& f) { return float_::exp_form<T>(v, f, false); } \
    bool core::fmt::UpperExp<T>::fmt(const void* v, Formatter& f) { return float_::exp_form<T>(v, f, true); }

KELM_FMT_FLOAT_FORMS(core::f64)
KELM_FMT_FLOAT_FORMS(core::f32)
KELM_FMT_FLOAT_FORMS(core::f16)

#undef KELM_FMT_FLOAT_FORMS
