// Integer formatting: decimal, the four radix forms, Debug with the
// debug-hex flags, and the exponent forms. Digits go into a stack buffer
// sized for the width's largest value and then through pad_integral.
#include <core/fmt/num.hpp>

#include <core/fmt/traits.hpp>
#include <core/num/imp/fmt.hpp>

namespace core::fmt::num {

namespace {

// The pair for v starts at offset 2 * v, so 42 is read from offset 84. Entries below 10 keep their
// leading zero, and v must stay below 100. The extra byte in the size is the literal's terminating
// NUL.
constexpr char DEC_PAIRS[201] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// One two-byte copy from the table.
KELM_INLINE void put_pair(u8* at, unsigned v) { __builtin_memcpy(at, DEC_PAIRS + 2 * v, 2); }

// Decimal digits of an unsigned value of up to 64 bits, in its own width's
// arithmetic, backwards from buf[end]; returns the start index. A 64-bit
// value continues in 32-bit arithmetic once it fits (the same steps, with
// a cheaper division by a constant).
template <class U>
KELM_INLINE usize dec_inner(U v, u8* buf, usize end) {
    // Nothing checks the space before `end`; the caller must leave room for the longest value of
    // the type, 20 bytes for 64 bits. `at == end` later tells that no digit has been written yet.
    usize at = end;
    if constexpr (sizeof(U) > 4) {
        if (v > 0xFFFFFFFFu) {
            do {
                unsigned r = static_cast<unsigned>(v % 10000);
                v = static_cast<U>(v / 10000);
                at -= 4;
                put_pair(buf + at, r / 100);
                put_pair(buf + at + 2, r % 100);
            } while (v > 0xFFFFFFFFu);
            // At least 429496 is left, so no zero digit is owed.
            return dec_inner(static_cast<u32>(v), buf, at);
        }
        return dec_inner(static_cast<u32>(v), buf, end);
    }
    // Takes four digits a round. 12345 stores "2345" and leaves 1; 1234 stores all four and leaves
    // 0, which the last step must not print. Stopping below 1000 keeps the fixed four-digit store
    // from producing leading zeros.
    while (v >= 1000) {
        unsigned r = static_cast<unsigned>(v % 10000);
        v = static_cast<U>(v / 10000);
        at -= 4;
        put_pair(buf + at, r / 100);
        put_pair(buf + at + 2, r % 100);
    }
    // At most three digits are left here, so one pair and one single digit finish the number.
    if (v > 9) {
        at -= 2;
        put_pair(buf + at, static_cast<unsigned>(v % 100));
        v = static_cast<U>(v / 100);
    }
    // A zero rest is skipped when digits are already stored, so 50 does not become "050"; it is
    // written when nothing is stored yet, which is how the value 0 gives "0".
    if (v != 0 || at == end) buf[--at] = static_cast<u8>('0' + v);
    return at;
}

// A remainder below this fits 64 bits and is exactly four rounds of four digits.
constexpr u64 TEN16 = 10000000000000000ull;

// Exactly 16 digits, leading zeros included, ending before buf[end].
KELM_INLINE void dec16(u64 v, u8* buf, usize end) {
    // The round count is fixed instead of stopping at zero, because these digits sit in the middle
    // or at the end of a longer number: 5 must come out as 0000000000000005. `end` must be at
    // least 16, or `end - 16` wraps.
    for (usize at = end; at > end - 16; at -= 4) {
        unsigned r = static_cast<unsigned>(v % 10000);
        v /= 10000;
        put_pair(buf + at - 4, r / 100);
        put_pair(buf + at - 2, r % 100);
    }
}

// The library builds in strict mode, where the standard traits do not know
// the 128-bit types.
template <class T> struct UnsignedOf;
// The primary template has no definition, so using an integer type without a line here fails to
// compile. Both signs of a width map to the same unsigned type.
template <> struct UnsignedOf<u8> { using type = u8; };
template <> struct UnsignedOf<i8> { using type = u8; };
template <> struct UnsignedOf<u16> { using type = u16; };
template <> struct UnsignedOf<i16> { using type = u16; };
template <> struct UnsignedOf<u32> { using type = u32; };
template <> struct UnsignedOf<i32> { using type = u32; };
template <> struct UnsignedOf<u64> { using type = u64; };
template <> struct UnsignedOf<i64> { using type = u64; };
template <> struct UnsignedOf<u128> { using type = u128; };
template <> struct UnsignedOf<i128> { using type = u128; };
template <class T>
using Unsigned = typename UnsignedOf<T>::type;

// For an unsigned type -1 converts to its largest value, which is not below zero. This also works
// for the 128-bit types.
template <class T>
constexpr bool is_signed = static_cast<T>(-1) < static_cast<T>(0);

template <class T>
KELM_INLINE bool is_negative(T v) {
    if constexpr (is_signed<T>) return v < 0;
    else return false;
}

template <class T>
KELM_INLINE Unsigned<T> magnitude(T v) {
    using U = Unsigned<T>;
    // The subtraction is done in the unsigned type because negating the smallest signed value
    // would overflow. For the i8 value -128 the cast gives 128, and 0 - 128 cut back to eight bits
    // is 128 again.
    return is_negative(v) ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
}

template <class U>
KELM_INLINE usize dec_any(U v, u8* buf, usize end) {
    // Only 128-bit values take the splitting routine; narrower ones avoid 128-bit division
    // altogether.
    if constexpr (sizeof(U) == 16) return imp::_fmt_inner(static_cast<u128>(v), buf, end);
    else return dec_inner(v, buf, end);
}

template <class T>
bool display_int(T v, Formatter& f) {
    // The largest u128 has 39 digits. The minus sign needs no room, since it is passed on as a
    // flag and not as text.
    u8 buf[39];
    usize at = dec_any(magnitude(v), buf, sizeof buf);
    Str digits(buf + at, sizeof buf - at);
    // Without width, sign or '#', pad_integral would write the digits alone.
    if (f.options.width == 0 && (f.options.option_bits & (OPT_PLUS | OPT_ALTERNATE)) == 0 && !is_negative(v))
        return f.sink_vtable->write_str(f.sink, digits);
    return f.pad_integral(!is_negative(v), Str("", 0), digits);
}

// Radix digits of the bit pattern; shifts and masks only.
template <unsigned Shift, bool Upper, class T>
bool radix_int(T v, Formatter& f) {
    using U = Unsigned<T>;
    // The unsigned cast shows a negative value as its two's complement pattern (i8 -1 in hex is
    // "ff") and makes the right shift bring in zeros, so the loops below end. It is also why
    // pad_integral is told the value is non-negative.
    U x = static_cast<U>(v);
    constexpr const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const char* prefix = Shift == 1 ? "0b" : Shift == 3 ? "0o" : "0x";
    // At most 64 bits give at most 16 hex digits, which just fill the two words.
    if constexpr (Shift == 4 && sizeof(U) <= 8) {
        // The same digits, lowest first, gathered into two words that end the
        // buffer and stored whole, so that the sink's word loads of them are
        // served from the stores instead of waiting for sixteen byte stores.
        u64 words[2] = {0, 0};
        // Counts the digits, and so tells where the text starts. For 0x1f2 the second word
        // receives '2' in its last byte, then 'f' and '1' before it, and n ends at 3.
        usize n = 0;
        for (int w = 1; w >= 0; w--) {
            u64 acc = 0;
            for (int k = 0; k < 8; k++) {
                // Little-endian: the word's last byte ends the buffer.
                acc |= static_cast<u64>(static_cast<u8>(digits[static_cast<unsigned>(x) & 15])) << (56 - 8 * k);
                x = static_cast<U>(x >> 4);
                n++;
                // Tested after a digit is stored, so zero still yields one "0".
                if (x == 0) break;
            }
            words[w] = acc;
            if (x == 0) break;
        }
        // Only the last n bytes are text; the zero bytes before them are left out of the Str.
        const u8* end = reinterpret_cast<const u8*>(words) + 16;
        return f.pad_integral(true, Str(prefix, 2), Str(end - n, n));
    }
    // Room for the longest case, a 128-bit value in binary.
    u8 buf[128];
    usize at = sizeof buf;
    do {
        buf[--at] = static_cast<u8>(digits[static_cast<unsigned>(x) & ((1u << Shift) - 1)]);
        x = static_cast<U>(x >> Shift);
    } while (x != 0);
    return f.pad_integral(true, Str(prefix, 2), Str(buf + at, sizeof buf - at));
}

template <class T>
bool debug_int(T v, Formatter& f) {
    // The lower-case flag wins if both hex flags are set.
    u32 bits = f.options.option_bits;
    if (bits & OPT_DEBUG_LOWER_HEX) return radix_int<4, false>(v, f);
    if (bits & OPT_DEBUG_UPPER_HEX) return radix_int<4, true>(v, f);
    return display_int(v, f);
}

template <class U>
KELM_INLINE usize decimal_digits(U n) {
    // Zero counts as one digit, which gives it exponent 0 in exp_impl.
    usize d = 1;
    while (n >= 10) {
        n /= 10;
        d++;
    }
    return d;
}

template <class U>
KELM_INLINE U pow10(usize e) {
    // Overflow is not checked. exp_impl asks for no power above 10^e, which is never larger than
    // its n.
    U p = 1;
    while (e-- > 0) p *= 10;
    return p;
}

// The exponent form over a magnitude of type U (u64 or u128).
template <class U>
bool exp_impl(U n, bool is_nonnegative, bool upper, Formatter& f) {
    // The exponent is the power of ten of the first digit: 1500 has e = 3.
    usize e = decimal_digits(n) - 1;
    usize frac;  // digits after the point
    usize extra = 0;
    if (!(f.options.option_bits & OPT_HAS_PRECISION)) {
        usize removed = 0;
        // Trailing zeros move out of the mantissa: 1500 becomes 15 with frac = 1, printed as
        // 1.5e3. The test for zero is needed because 0 % 10 is also 0.
        while (n != 0 && n % 10 == 0 && removed < e) {
            n /= 10;
            removed++;
        }
        frac = e - removed;
    } else {
        usize p = f.options.precision;
        // All digits are shown and the shortfall becomes a zero run, so a large precision takes no
        // buffer space. 15 with precision 3 has frac = 1 and extra = 2, giving 1.500e1.
        if (p >= e) {
            frac = e;
            extra = p - e;
        } else {
            U div = pow10<U>(e - p);
            U q = n / div, r = n % div, half = div / 2;
            // Rounds half to even: with precision 0, 25 gives 2e1 and 35 gives 4e1. `half` is
            // exact because div is at least 10 here.
            if (r > half || (r == half && (q & 1) != 0)) q++;
            // Rounding up may add a digit. 995 with precision 1 goes from q = 99 to 100, which is
            // brought back to 10 with e = 3, so it prints 1.0e3.
            if (q == pow10<U>(p + 1)) {
                q /= 10;
                e++;
            }
            n = q;
            frac = p;
        }
    }
    // mantissa digits, '.', letter, two exponent digits
    u8 buf[sizeof(U) == 16 ? 43 : 24];
    u8 digits[39];
    // On every path n now has exactly frac + 1 digits, so the first is the integer part and the
    // others are the fraction.
    usize start = dec_any(n, digits, sizeof digits);
    usize at = 0;
    buf[at++] = digits[start];
    if (frac > 0 || extra > 0) {
        buf[at++] = '.';
        for (usize k = 1; k <= frac; k++) buf[at++] = digits[start + k];
    }
    // Marks where the owed zeros belong, between the mantissa and the exponent letter.
    usize mant_end = at;
    buf[at++] = upper ? 'E' : 'e';
    // The exponent is at most 38, so one pair is enough and stays within the table.
    if (e >= 10) put_pair(buf + at, static_cast<unsigned>(e)), at += 2;
    else buf[at++] = static_cast<u8>('0' + e);
    if (extra == 0) return f.pad_integral(is_nonnegative, Str("", 0), Str(buf, at));
    using ::core::num::imp::fmt::Formatted;
    using ::core::num::imp::fmt::Part;
    // For 15 with precision 3 the parts are "1.5", two zeros and "e1". They point into buf, which
    // must live until the padding call returns.
    Part parts[3] = {Part::byte_run(buf, mant_end), Part::zero_run(extra),
                     Part::byte_run(buf + mant_end, at - mant_end)};
    // Formatted takes the sign as text, so the '+' flag has to be resolved here.
    Str sign = !is_nonnegative ? Str("-", 1) : (f.options.option_bits & OPT_PLUS) ? Str("+", 1) : Str("", 0);
    return f.pad_formatted_parts(Formatted{sign, Slice<Part>{parts, 3}});
}

template <class T>
bool exp_int(T v, bool upper, Formatter& f) {
    auto m = magnitude(v);
    // Narrower magnitudes widen to u64, so exp_impl exists for two types only.
    if constexpr (sizeof(T) == 16) return exp_u128(m, !is_negative(v), upper, f);
    else return imp::exp_u64(m, !is_negative(v), upper, f);
}

template <class T>
Str into40(T v, u8 (&buf)[40]) {
    // The longest text is the smallest i128, 39 digits and a minus sign, which fills all 40 bytes.
    // The result points into buf and ends at its last byte, so it is valid only as long as buf is.
    usize at = dec_any(magnitude(v), buf, 40);
    if (is_negative(v)) buf[--at] = '-';
    return Str(buf + at, 40 - at);
}

}  // namespace

namespace imp {

usize _fmt_inner(u64 value, u8* buf, usize end) { return dec_inner(value, buf, end); }

usize _fmt_inner(u128 value, u8* buf, usize end) {
    // Also catches 0, so the splitting below starts with a quotient of at least 1.
    if (value < TEN16) return dec_inner(static_cast<u64>(value), buf, end);
    // Split off 16 digits at a time so that most work is 64-bit.
    u128 q = value / TEN16;
    // Multiplying back gets the remainder without a second 128-bit division. The low part needs
    // its zeros: 10^16 + 5 is "1" followed by 0000000000000005.
    dec16(static_cast<u64>(value - q * TEN16), buf, end);
    end -= 16;
    if (q >= TEN16) {
        u128 q2 = q / TEN16;
        dec16(static_cast<u64>(q - q2 * TEN16), buf, end);
        end -= 16;
        q = q2;  // at most 3
    }
    // The leading part is nonzero and is written without padding, so the number gets no leading
    // zeros.
    return dec_inner(static_cast<u64>(q), buf, end);
}

bool exp_u64(u64 n, bool is_nonnegative, bool upper, Formatter& f) { return exp_impl(n, is_nonnegative, upper, f); }

}  // namespace imp

bool exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f) { return exp_impl(n, is_nonnegative, upper, f); }

namespace {
template <class U>
Str fmt_tail(U v, SliceMut<u8> buf) {
    // The digits are placed at the end of buf, not at its start, and the result borrows from it.
    // The length is not checked: buf must hold the longest value of the type.
    usize at = dec_any(v, buf.ptr, buf.len);
    return Str(buf.ptr + at, buf.len - at);
}
}  // namespace

Str _fmt(u8 v, SliceMut<u8> buf) { return fmt_tail(v, buf); }
Str _fmt(u16 v, SliceMut<u8> buf) { return fmt_tail(v, buf); }
Str _fmt(u32 v, SliceMut<u8> buf) { return fmt_tail(v, buf); }
Str _fmt(u64 v, SliceMut<u8> buf) { return fmt_tail(v, buf); }
Str _fmt(u128 v, SliceMut<u8> buf) { return fmt_tail(v, buf); }

// Unlike _fmt, these overloads also take signed values, and the array type fixes the buffer size
// at compile time.
Str format_into(u8 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(i8 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(u16 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(i16 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(u32 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(i32 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(u64 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(i64 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(u128 v, u8 (&b)[40]) { return into40(v, b); }
Str format_into(i128 v, u8 (&b)[40]) { return into40(v, b); }

}  // namespace core::fmt::num

namespace core::fmt {

// Each form reads its value through an untyped pointer, which must point at a T. The radix forms
// of signed types print the bit pattern, while the decimal and exponent forms print a sign and
// magnitude.
#define KELM_INT_FORMS(T)                                                                                  \
    bool Display<T>::fmt(const void* v, Formatter& f) { return num::display_int(*static_cast<const T*>(v), f); } \
    bool Debug<T>::fmt(const void* v, Formatter& f) { return num::debug_int(*static_cast<const T*>(v), f); }     \
    bool LowerHex<T>::fmt(const void* v, Formatter& f) {                                                   \
        return num::radix_int<4, false>(*static_cast<const T*>(v), f);                                     \
    }                                                                                                      \
    bool UpperHex<T>::fmt(const void* v, Formatter& f) {                                                   \
        return num::radix_int<4, true>(*static_cast<const T*>(v), f);                                      \
    }                                                                                                      \
    bool Octal<T>::fmt(const void* v, Formatter& f) { return num::radix_int<3, false>(*static_cast<const T*>(v), f); } \
    bool Binary<T>::fmt(const void* v, Formatter& f) { return num::radix_int<1, false>(*static_cast<const T*>(v), f); } \
    bool LowerExp<T>::fmt(const void* v, Formatter& f) { return num::exp_int(*static_cast<const T*>(v), false, f); } \
    bool UpperExp<T>::fmt(const void* v, Formatter& f) { return num::exp_int(*static_cast<const T*>(v), true, f); }

KELM_INT_FORMS(u8)
KELM_INT_FORMS(i8)
KELM_INT_FORMS(u16)
KELM_INT_FORMS(i16)
KELM_INT_FORMS(u32)
KELM_INT_FORMS(i32)
KELM_INT_FORMS(u64)
KELM_INT_FORMS(i64)
KELM_INT_FORMS(u128)
KELM_INT_FORMS(i128)
#undef KELM_INT_FORMS

#define KELM_REF_FORM(Trait, T) \
    bool Trait<const T*>::fmt(const void* v, Formatter& f) { return Trait<T>::fmt(*static_cast<const T* const*>(v), f); }
KELM_REF_FORM(Display, u32)
KELM_REF_FORM(Display, u64)
KELM_REF_FORM(LowerHex, u16)
KELM_REF_FORM(LowerHex, u32)
KELM_REF_FORM(Debug, u8)
KELM_REF_FORM(Debug, u16)
KELM_REF_FORM(Debug, i16)
KELM_REF_FORM(Debug, u32)
KELM_REF_FORM(Debug, i32)
KELM_REF_FORM(Debug, u64)
KELM_REF_FORM(Debug, i64)
#undef KELM_REF_FORM

}  // namespace core::fmt
