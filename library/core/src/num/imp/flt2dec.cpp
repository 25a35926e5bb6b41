/*
 * Lays out a digit string and its decimal exponent as a short list of parts: byte runs, zero runs
 * and a number. Padding is described by its length rather than written out, so the caller supplies
 * only a few part slots. Both layouts first check the digits and the slot count, then return the
 * filled front of the caller's array.
 */
#include <core/num/imp/flt2dec.hpp>

#include <core/panicking.hpp>

namespace core::num::imp::flt2dec {

using fmt::Part;

namespace {

template <usize N>
[[noreturn]] KELM_COLD void fail(const char (&msg)[N]) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, KELM_HERE());
}

void check_digits(Slice<u8> digits) {
    if (digits.len == 0) fail("assertion failed: !buf.is_empty()");
    if (digits.ptr[0] <= '0') fail("assertion failed: buf[0] > b'0'");
}

Part bytes(const u8* p, usize n) { return Part::byte_run(p, n); }
template <usize N>
Part text(const char (&s)[N]) {
    // N counts the literal's terminating NUL, which must not be printed.
    return Part::byte_run(reinterpret_cast<const u8*>(s), N - 1);
}

}  // namespace

::core::option::Option<u8> round_up(SliceMut<u8> d) {
    usize i = d.len;
    while (i > 0 && d.ptr[i - 1] == '9') i--;
    if (i > 0) {
        d.ptr[i - 1]++;
        // The trailing nines wrap to zeros: "1299" becomes "1300".
        for (usize j = i; j < d.len; j++) d.ptr[j] = '0';
        return ::core::option::None;
    }
    if (d.len > 0) {
        d.ptr[0] = '1';
        for (usize j = 1; j < d.len; j++) d.ptr[j] = '0';
        return u8{'0'};
    }
    return u8{'1'};
}

Slice<Part> digits_to_dec_str(Slice<u8> digits, i16 exp, usize frac_digits, SliceMut<Part> parts) {
    check_digits(digits);
    if (parts.len < 4) fail("assertion failed: parts.len() >= 4");
    usize n = digits.len;
    Part* p = parts.ptr;
    if (exp <= 0) {
        // 0.000ddd: -exp zeros after the point, then the digits.
        usize minus_exp = static_cast<usize>(-static_cast<i32>(exp));
        p[0] = text("0.");
        p[1] = Part::zero_run(minus_exp);
        p[2] = bytes(digits.ptr, n);
        // Compared in two steps because the unsigned difference would wrap. "12" with exp -2 and
        // six fractional digits gives "0." "00" "12" "00".
        if (frac_digits > n && frac_digits - n > minus_exp) {
            p[3] = Part::zero_run(frac_digits - n - minus_exp);
            return {p, 4};
        }
        return {p, 3};
    }
    usize e = static_cast<usize>(exp);
    if (e < n) {
        // ddd.ddd
        p[0] = bytes(digits.ptr, e);
        p[1] = text(".");
        p[2] = bytes(digits.ptr + e, n - e);
        // "1234" with exp 2 and three fractional digits gives "12" "." "34" "0".
        if (frac_digits > n - e) {
            p[3] = Part::zero_run(frac_digits - (n - e));
            return {p, 4};
        }
        return {p, 3};
    }
    // ddd000 and an all-zero fraction when one is asked for.
    p[0] = bytes(digits.ptr, n);
    // When e equals n this run is empty, but it still takes a slot.
    p[1] = Part::zero_run(e - n);
    if (frac_digits > 0) {
        p[2] = text(".");
        p[3] = Part::zero_run(frac_digits);
        return {p, 4};
    }
    return {p, 2};
}

Slice<Part> digits_to_exp_str(Slice<u8> digits, i16 exp, usize frac_digits, bool upper, SliceMut<Part> parts) {
    check_digits(digits);
    // The longest form uses all six: first digit, point, other digits, zeros, exponent letter,
    // exponent.
    if (parts.len < 6) fail("assertion failed: parts.len() >= 6");
    usize n = digits.len;
    Part* p = parts.ptr;
    usize at = 0;
    p[at++] = bytes(digits.ptr, 1);
    if (n > 1) {
        p[at++] = text(".");
        p[at++] = bytes(digits.ptr + 1, n - 1);
        if (frac_digits > n - 1) p[at++] = Part::zero_run(frac_digits - (n - 1));
    } else if (frac_digits > 0) {
        p[at++] = text(".");
        p[at++] = Part::zero_run(frac_digits);
    }
    // The printed exponent is exp - 1: the power of ten of the first digit.
    if (exp > 0) {
        p[at++] = upper ? text("E") : text("e");
        p[at++] = Part::decimal(static_cast<u16>(exp - 1));
    } else {
        p[at++] = upper ? text("E-") : text("e-");
        // Widened before subtracting, so even exp = -32768 gives 32769, which fits u16.
        p[at++] = Part::decimal(static_cast<u16>(1 - static_cast<i32>(exp)));
    }
    return {p, at};
}

usize estimate_max_buf_len(i16 exp) {
    // The signs make c * exp non-negative. That allows 12/16 digit per negative binary exponent
    // step and 5/16 per positive one, just above log10 2 ≈ 0.301; exp = -1074 gives 21 + 805 =
    // 826.
    i64 c = exp < 0 ? -12 : 5;
    return 21 + (static_cast<u64>(c * exp) >> 4);
}

}  // namespace core::num::imp::flt2dec
