/*
 * Holds the out-of-line panics of Duration arithmetic and the text forms of Duration and of its
 * float conversion error. Duration's Debug form splits the value into integer, fraction and unit,
 * builds the digits in a small buffer, rounds them, and measures the result before it writes
 * anything, because leading fill has to go out first. The writers return true on failure, and the
 * formatting stops at the first one.
 */
#include <core/time.hpp>

#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>

namespace core::time {

namespace {
// N counts the literal's terminating zero, so N - 1 is the length of the text.
template <usize N>
[[noreturn]] KELM_COLD void panic_text(const char (&msg)[N], const core::panic::location::Location* loc) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, loc);
}
}  // namespace

void duration_new_overflow(const core::panic::location::Location* loc) {
    panic_text("overflow in Duration::new", loc);
}

void duration_sub_overflow(const core::panic::location::Location* loc) {
    panic_text("overflow when subtracting durations", loc);
}

}  // namespace core::time

namespace core::fmt {

namespace {

// Counting starts at 1 so that zero still takes one digit; 1234 is divided three times and gives
// 4.
inline usize decimal_digits(u64 v) {
    usize n = 1;
    while (v >= 10) {
        v /= 10;
        n++;
    }
    return n;
}

bool write_fill(Formatter& f, u32 fill, usize n) {
    for (usize i = 0; i < n; i++)
        if (f.sink_vtable->write_char(f.sink, fill)) return true;
    return false;
}

// Writes slices of at most 16 zeros, the length of the constant; n = 20 goes out as 16 and then 4.
bool write_zeros(Formatter& f, usize n) {
    static constexpr char zeros[] = "0000000000000000";
    while (n > 0) {
        usize k = n < 16 ? n : 16;
        if (f.sink_vtable->write_str(f.sink, Str(zeros, k))) return true;
        n -= k;
    }
    return false;
}

}  // namespace

// The human-readable form: the largest unit (s, ms, µs, ns) in which the
// integer part is nonzero, a decimal fraction of at most nine digits
// (rounded half to even at the precision), then the unit. The unit is
// chosen before rounding, so 999,999,999 ns at precision 2 is 1000.00ms.
bool Debug<::core::time::Duration>::fmt(const void* value, Formatter& f) {
    const auto& d = *static_cast<const ::core::time::Duration*>(value);
    const u32 bits = f.options.option_bits;
    const bool plus = (bits & OPT_PLUS) != 0;

    u64 integer;
    u32 fraction;
    u32 divisor;
    Str unit;
    // `divisor` is the place value of the first decimal digit in the chosen unit. For 1,500,000 ns
    // the integer is 1, the fraction 500,000 and the divisor 100,000, so the first digit is 5.
    if (d.secs > 0) {
        integer = d.secs;
        fraction = d.nanos;
        divisor = 100'000'000;
        unit = Str("s");
    } else if (d.nanos >= 1'000'000) {
        integer = d.nanos / 1'000'000;
        fraction = d.nanos % 1'000'000;
        divisor = 100'000;
        unit = Str("ms");
    } else if (d.nanos >= 1'000) {
        integer = d.nanos / 1'000;
        fraction = d.nanos % 1'000;
        divisor = 100;
        unit = Str("\xC2\xB5s");
    } else {
        integer = d.nanos;
        fraction = 0;
        divisor = 1;
        unit = Str("ns");
    }
    const usize unit_chars = unit.len == 3 ? 2 : unit.len;  // "µs" is 3 bytes, 2 characters

    const bool has_precision = (bits & OPT_HAS_PRECISION) != 0;
    const usize precision = f.options.precision;
    // The buffer holds nine digits, so a larger precision is capped here and made up with zeros
    // when writing.
    const usize end = has_precision ? (precision < 9 ? precision : 9) : 9;

    u8 buf[9] = {'0', '0', '0', '0', '0', '0', '0', '0', '0'};
    usize pos = 0;
    // Stops as soon as nothing is left, so without a precision no trailing zeros appear. With one,
    // the untouched places keep the '0' they were initialised with. Each digit fits in one
    // character because nanos stays below a second.
    while (fraction > 0 && pos < end) {
        buf[pos] = static_cast<u8>('0' + fraction / divisor);
        fraction %= divisor;
        divisor /= 10;
        pos++;
    }

    // Rounding at the cut: `fraction` is what is left below the last digit,
    // compared with half a unit in that place (5 * divisor).
    bool integer_overflow = false;
    // 1,250,000 ns at precision 1 leaves 50,000 with divisor 10,000, an exact tie; the last digit
    // 2 is even, so the result is 1.2ms. 1,350,000 ns ties after an odd 3 and becomes 1.4ms. At
    // precision 0 the integer's own parity decides.
    if (fraction > 0 && pos == end) {
        const u64 half = u64{5} * divisor;
        bool last_odd = pos == 0 ? (integer & 1) != 0 : ((buf[pos - 1] - '0') & 1) != 0;
        bool round_up = fraction > half || (fraction == half && last_odd);
        if (round_up) {
            bool carry = true;
            // A 9 turns into 0 and passes the carry left, into the integer if no digit absorbs it:
            // 1,999,000 ns at precision 2 becomes 2.00ms.
            for (usize i = pos; i > 0 && carry; i--) {
                if (buf[i - 1] < '9') {
                    buf[i - 1]++;
                    carry = false;
                } else {
                    buf[i - 1] = '0';
                }
            }
            if (carry) {
                // The largest u64 cannot be incremented, so the flag makes the output use the
                // 20-digit text of the next value instead.
                if (integer == ~u64{0}) integer_overflow = true;
                else integer++;
            }
        }
    }

    // At precision 12, nine digits come from the buffer and three zeros follow. At precision 0
    // `shown` is 0, which also drops the decimal point.
    const usize shown = has_precision ? end : pos;
    const usize fraction_len = has_precision ? precision : pos;  // digits after '.', zeros included

    usize pre = 0, post = 0;
    if ((bits & OPT_HAS_WIDTH) != 0) {
        // Width counts characters, not bytes, hence `unit_chars`. This sum must match what is
        // written below, or the padding comes out wrong.
        usize len = (plus ? 1 : 0) + (integer_overflow ? 20 : decimal_digits(integer)) +
                    (shown > 0 ? 1 + fraction_len : 0) + unit_chars;
        usize width = f.options.width;
        if (len < width) {
            usize pad = width - len;
            switch (static_cast<PadAlign>((bits & OPT_ALIGN_MASK) >> OPT_ALIGN_SHIFT)) {
                case PadAlign::Right:
                    pre = pad;
                    break;
                case PadAlign::Center:
                    // An odd remainder goes after the text: a pad of 5 splits into 2 before and 3
                    // after.
                    pre = pad / 2;
                    post = pad - pre;
                    break;
                // Any other alignment puts the fill after the text.
                default:
                    post = pad;
                    break;
            }
        }
    }
    const u32 fill = f.options.get_fill();

    if (write_fill(f, fill, pre)) return true;
    if (plus && f.sink_vtable->write_str(f.sink, Str("+"))) return true;
    if (integer_overflow) {
        if (f.sink_vtable->write_str(f.sink, Str("18446744073709551616"))) return true;
    } else {
        // The integer gets a formatter with default options, since the sign and width of the whole
        // were already handled here and must not be applied to this part again.
        Formatter plain{f.sink, f.sink_vtable, FormattingOptions{DEFAULT_OPTIONS, 0, 0}};
        if (Display<u64>::fmt(&integer, plain)) return true;
    }
    if (shown > 0) {
        if (f.sink_vtable->write_str(f.sink, Str(".")) || f.sink_vtable->write_str(f.sink, Str(buf, shown)))
            return true;
        if (fraction_len > shown && write_zeros(f, fraction_len - shown)) return true;
    }
    if (f.sink_vtable->write_str(f.sink, unit)) return true;
    return write_fill(f, fill, post);
}

bool Display<::core::time::TryFromFloatSecsError>::fmt(const void* value, Formatter& f) {
    const auto& e = *static_cast<const ::core::time::TryFromFloatSecsError*>(value);
    // Any nonzero kind selects the second message.
    return e.kind == 0 ? f.pad(Str("cannot convert float seconds to Duration: value is negative"))
                       : f.pad(Str("cannot convert float seconds to Duration: value is either too big or NaN"));
}

}  // namespace core::fmt
