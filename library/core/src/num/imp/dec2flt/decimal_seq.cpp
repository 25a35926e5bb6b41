/*
 * Builds a decimal digit buffer from text and multiplies or divides it by powers of two in place,
 * digit by digit. parse_decimal_seq fills the buffer, the two shifts move decimal_point along with
 * the digits and trim trailing zeros, and round reads the integer part out. A u64 carries the
 * intermediate value from one digit to the next, which is what limits a shift to 60. Dropped
 * digits survive only as the truncated flag, which round consults for an apparent tie.
 */
#include <core/num/imp/dec2flt/decimal_seq.hpp>

#include <core/num/imp/dec2flt/common.hpp>
#include <core/num/imp/dec2flt/parse.hpp>

namespace core::num::imp::dec2flt::decimal_seq {

namespace {

#include "left_shift_tables.inc"

// How many digits a left shift by s adds: the digit count of 2^s, one
// less when the held digits compare below the digits of 5^s (multiplying
// by 2^s = 10^s / 5^s then carries one place less).
usize new_digits_of_left_shift(const DecimalSeq& d, usize shift) {
    shift &= 63;
    const u16 a = LEFT_SHIFT[shift];
    const u16 b = LEFT_SHIFT[shift + 1];
    // An entry packs the digit count above an 11-bit offset into the digits of the powers of five;
    // the next entry's offset ends the run.
    const usize count = a >> 11;
    const usize from = a & 0x7ff;
    const usize to = b & 0x7ff;
    for (usize i = 0; i < to - from; i++) {
        const u8 p5 = LEFT_SHIFT_POW5[from + i];
        // A proper prefix compares below: for shift 4 (5^4 = 625), 62 × 16 = 992 gains one digit,
        // while 625 × 16 = 10000 gains two.
        if (i >= d.num_digits) return count - 1;
        if (d.digits[i] == p5) continue;
        return d.digits[i] < p5 ? count - 1 : count;
    }
    return count;
}

// Stores one digit at `at` when it lies inside the buffer; a dropped
// nonzero digit marks the value as truncated.
inline void store(DecimalSeq& d, usize at, u64 digit) {
    if (at < DecimalSeq::MAX_DIGITS) d.digits[at] = static_cast<u8>(digit);
    else if (digit != 0) d.truncated = true;
}

}  // namespace

void DecimalSeq::left_shift(usize shift) {
    if (num_digits == 0) return;
    shift &= 63;
    const usize added = new_digits_of_left_shift(*this, shift);
    usize read = num_digits;
    // Going from the last digit to the first lets the longer result overwrite the input without
    // touching unread digits. 15 shifted by 3 writes 0, then 2, then the carry 1, and is trimmed
    // to 12 with decimal_point 3.
    usize write = num_digits + added;
    u64 n = 0;
    while (read != 0) {
        read--;
        write--;
        n += static_cast<u64>(digits[read]) << shift;
        u64 q = n / 10;
        store(*this, write, n - 10 * q);
        n = q;
    }
    while (n > 0) {
        write--;
        u64 q = n / 10;
        store(*this, write, n - 10 * q);
        n = q;
    }
    num_digits += added;
    if (num_digits > MAX_DIGITS) num_digits = MAX_DIGITS;
    decimal_point += static_cast<i32>(added);
    trim();
}

void DecimalSeq::right_shift(usize shift) {
    shift &= 63;
    usize read = 0;
    usize write = 0;
    u64 n = 0;
    // Read until the first output digit is nonzero.
    while ((n >> shift) == 0) {
        if (read < num_digits) {
            n = 10 * n + digits[read++];
        } else if (n == 0) {
            return;
        } else {
            // The digits ran out, so zeros are appended and counted in read: 1 shifted by 3
            // becomes 10 with read 2, giving 0.125 with decimal_point 0.
            while ((n >> shift) == 0) {
                n *= 10;
                read++;
            }
            break;
        }
    }
    decimal_point -= static_cast<i32>(read) - 1;
    if (decimal_point < -DECIMAL_POINT_RANGE) {
        num_digits = 0;
        decimal_point = 0;
        truncated = false;
        return;
    }
    const u64 mask = (u64{1} << shift) - 1;
    // write stays behind read, so no unread digit is overwritten.
    while (read < num_digits) {
        u8 digit = static_cast<u8>(n >> shift);
        n = 10 * (n & mask) + digits[read++];
        digits[write++] = digit;
    }
    // Each multiplication by ten adds a factor of two to the remainder, so this loop ends.
    while (n > 0) {
        u8 digit = static_cast<u8>(n >> shift);
        n = 10 * (n & mask);
        if (write < MAX_DIGITS) digits[write++] = digit;
        else if (digit > 0) truncated = true;
    }
    num_digits = write;
    trim();
}

u64 DecimalSeq::round() const {
    if (num_digits == 0 || decimal_point < 0) return 0;
    if (decimal_point > 18) return ~u64{0};
    const usize dp = static_cast<usize>(decimal_point);
    u64 n = 0;
    for (usize i = 0; i < dp; i++) {
        n *= 10;
        if (i < num_digits) n += digits[i];
    }
    bool up = false;
    if (dp < num_digits) {
        up = digits[dp] >= 5;
        // A final 5 is a tie only if nothing was dropped: 2.5 gives 2 and 3.5 gives 4.
        if (digits[dp] == 5 && dp + 1 == num_digits) up = truncated || (dp != 0 && (digits[dp - 1] & 1) != 0);
    }
    return n + (up ? 1 : 0);
}

DecimalSeq parse_decimal_seq(Slice<u8> text) {
    using parse::is_digit;
    DecimalSeq d;
    d.num_digits = 0;
    d.decimal_point = 0;
    d.truncated = false;
    const u8* const start = text.ptr;
    const u8* const end = text.ptr + text.len;
    const u8* p = start;
    while (p != end && *p == '0') p++;
    while (p != end && is_digit(*p)) d.try_add_digit(static_cast<u8>(*p++ - '0'));
    if (p != end && *p == '.') {
        const u8* first = ++p;
        if (d.num_digits == 0)
            while (p != end && *p == '0') p++;
        while (end - p >= 8 && d.num_digits + 8 < DecimalSeq::MAX_DIGITS) {
            u64 v = common::read_u64(p);
            if (!common::is_8digits(v)) break;
            common::write_u64(d.digits + d.num_digits, v - 0x3030303030303030);
            d.num_digits += 8;
            p += 8;
        }
        while (p != end && is_digit(*p)) d.try_add_digit(static_cast<u8>(*p++ - '0'));
        // Zeros skipped after the point count here too. "0.0120" gives -4, then -3 without its
        // trailing zero, then -1 after adding the two digits left: 0.12 × 10^-1.
        d.decimal_point = -static_cast<i32>(p - first);
    }
    if (d.num_digits != 0) {
        // Trailing zeros of the digits (across the point) carry no value.
        usize zeros = 0;
        for (const u8* q = p; q != start;) {
            u8 c = *--q;
            if (c == '0') zeros++;
            else if (c != '.') break;
        }
        d.decimal_point += static_cast<i32>(zeros);
        d.num_digits -= zeros;
        d.decimal_point += static_cast<i32>(d.num_digits);
        if (d.num_digits > DecimalSeq::MAX_DIGITS) {
            // Trailing zeros are already gone, so a nonzero digit was certainly dropped.
            d.truncated = true;
            d.num_digits = DecimalSeq::MAX_DIGITS;
        }
    }
    if (p != end && (*p | 0x20) == 'e') {
        p++;
        bool neg = false;
        if (p != end && (*p == '-' || *p == '+')) neg = *p++ == '-';
        i32 e = 0;
        while (p != end && is_digit(*p)) {
            if (e < parse::EXP_SATURATION) e = 10 * e + (*p - '0');
            p++;
        }
        d.decimal_point += neg ? -e : e;
    }
    for (usize i = d.num_digits; i < DecimalSeq::MAX_DIGITS_WITHOUT_OVERFLOW; i++) d.digits[i] = 0;
    return d;
}

}  // namespace core::num::imp::dec2flt::decimal_seq
