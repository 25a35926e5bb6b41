// The integer parsers: every width and radix at its exact boundaries, the
// nonzero parsers, the hexadecimal reader, the digit alphabet, the radix
// check, and a differential run against std::from_chars.
#include <core/num/int_parse.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <random>
#include <string>

#include "panic_capture.hpp"

namespace {

using core::num::error::IntErrorKind;
using core::num::error::IntRange;
using core::num::error::ParseIntError;
using core::num::nonzero::NonZero;
using core::str::traits::FromStr;

// Feeds decimal and radix texts to the integer parsers and compares the answers as strings. show
// turns a result into either the decimal value or the name kind_name gives the error, so one
// expected column covers success and failure alike. from_str and radix wrap the two ways into the
// library; to_radix, increment and dec build boundary texts and expected values with their own
// arithmetic rather than the parser's. For random texts the expected answer comes from oracle
// instead, which maps std::from_chars onto the same strings.
const char* kind_name(IntErrorKind k) {
    // Indexed by the numeric value of the kind, so the order has to follow the enumerators of
    // IntErrorKind, and a new kind needs its name added at the matching place.
    static const char* const names[] = {"Empty", "InvalidDigit", "PosOverflow", "NegOverflow", "Zero"};
    return names[static_cast<u8>(k)];
}

const std::string kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// Magnitude in a radix, lower-case digits.
std::string to_radix(u128 mag, u32 radix) {
    if (mag == 0) return "0";
    std::string s;
    for (; mag != 0; mag /= radix) s.insert(s.begin(), kDigits[static_cast<usize>(mag % radix)]);
    return s;
}

// Adds one to a digit string in a radix.
std::string increment(std::string s, u32 radix) {
    for (usize i = s.size(); i-- > 0;) {
        u32 d = static_cast<u32>(kDigits.find(s[i]));
        // Below the top digit the carry ends here; otherwise the digit becomes '0' and the carry
        // moves left. In radix 10, "199" turns two nines into zeros and then the 1 into 2: "200".
        if (d + 1 < radix) {
            s[i] = kDigits[d + 1];
            return s;
        }
        s[i] = '0';
    }
    // Reached when every digit was the top one, as in "ff" to "100". Working on text lets this go
    // one past the u128 maximum, a number no u128 could hold.
    return "1" + s;
}

template <class T>
std::string dec(T v) {
    bool neg = v < 0;
    // The cast wraps a negative value modulo 2^128 and the subtraction undoes that, so the lowest
    // value needs no negation in its own type, which would overflow. For i8 -128: 2^128 - 128,
    // then 128.
    u128 mag = neg ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v);
    return (neg ? "-" : "") + to_radix(mag, 10);
}

template <class T>
std::string show(const core::result::Result<T, ParseIntError>& r) {
    if (r.is_err()) return kind_name(r.error().kind);
    // A NonZero keeps its number in a member named value, a plain integer has none; the branch is
    // picked at compile time.
    if constexpr (requires { r.value().value; }) return dec(r.value().value);
    else return dec(r.value());
}

core::Str text(const std::string& s) { return core::Str(s.data(), s.size()); }
// The size travels with the pointer, so a zero byte is data and not an end mark: the two-byte text
// in DigitAlphabet reaches the parser whole.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

template <class T>
std::string from_str(const std::string& s) {
    return show(FromStr<T>::from_str(text(s)));
}

const core::panic::location::Location kCaller{core::Str("src/maps.k"), 12, 9};

template <class T>
std::string radix(const std::string& s, u32 r) {
    return show(core::num::from_ascii_radix<T>(bytes(s), r, &kCaller));
}

// The first fault from the left decides the error. In "21474836480x" the tenth digit already takes
// an i32 past 2147483647, so the 'x' is never the reason given. A minus is a sign for signed types
// only: "-0" is a zero for NonZero<i8>, but a bad digit for NonZero<u8>.
TEST(IntParse, DecimalParsers) {
    struct Case {
        std::string (*parse)(const std::string&);
        const char* type;
        std::string text;
        std::string want;
    } cases[] = {
        {from_str<NonZero<u8>>, "NonZero<u8>", "255", "255"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "256", "PosOverflow"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "0", "Zero"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "+7", "7"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "-7", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "-0", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "", "Empty"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "+", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "-", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "2x", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "25x", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "26x", "InvalidDigit"},  // the 'x' is seen before 260 overflows
        {from_str<NonZero<u8>>, "NonZero<u8>", "999x", "PosOverflow"},  // the overflow comes before the 'x'
        {from_str<NonZero<u8>>, "NonZero<u8>", "0001", "1"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "0000000000000000000000001", "1"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "000", "Zero"},
        {from_str<NonZero<u8>>, "NonZero<u8>", " 1", "InvalidDigit"},
        {from_str<NonZero<u8>>, "NonZero<u8>", "1 ", "InvalidDigit"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "-128", "-128"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "-129", "NegOverflow"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "128", "PosOverflow"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "-0", "Zero"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "+0", "Zero"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "--1", "InvalidDigit"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "+-1", "InvalidDigit"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "-+1", "InvalidDigit"},
        {from_str<NonZero<i8>>, "NonZero<i8>", "-9", "-9"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "2147483647", "2147483647"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "-2147483648", "-2147483648"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "2147483648", "PosOverflow"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "21474836480x", "PosOverflow"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "-21474836490x", "NegOverflow"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "2147483x", "InvalidDigit"},
        {from_str<NonZero<i32>>, "NonZero<i32>", "-000000000000000000002147483648", "-2147483648"},
        {from_str<NonZero<u16>>, "NonZero<u16>", "65535", "65535"},
        {from_str<NonZero<u32>>, "NonZero<u32>", "4294967296", "PosOverflow"},
        {from_str<NonZero<u64>>, "NonZero<u64>", "18446744073709551615", "18446744073709551615"},
        {from_str<NonZero<i16>>, "NonZero<i16>", "-32768", "-32768"},
        {from_str<NonZero<i64>>, "NonZero<i64>", "-9223372036854775808", "-9223372036854775808"},
        {from_str<NonZero<u128>>, "NonZero<u128>", "340282366920938463463374607431768211455",
         "340282366920938463463374607431768211455"},
        {from_str<NonZero<u128>>, "NonZero<u128>", "340282366920938463463374607431768211456", "PosOverflow"},
        {from_str<NonZero<i128>>, "NonZero<i128>", "-170141183460469231731687303715884105728",
         "-170141183460469231731687303715884105728"},
        {from_str<NonZero<i128>>, "NonZero<i128>", "-0000", "Zero"},
        // The plain decimal parsers: the same grammar, zero allowed.
        {from_str<usize>, "usize", "0", "0"},
        {from_str<usize>, "usize", "+150", "150"},
        {from_str<usize>, "usize", "-1", "InvalidDigit"},
        {from_str<usize>, "usize", "max", "InvalidDigit"},
        {from_str<i64>, "i64", "-0", "0"},
        {from_str<long long>, "long long", "-9223372036854775809", "NegOverflow"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.want) << c.type << " \"" << c.text << '"';
}

// For one width and every radix: the minimum and maximum exactly (with and
// without a '+', lower- and upper-case), one beyond each end, and the
// maximum behind a run of zeros longer than any unchecked text.
template <class T>
void check_boundaries(const char* type) {
    constexpr bool SIGNED = IntRange<T>::is_signed;
    const u128 max_mag = static_cast<u128>(IntRange<T>::MAX);
    for (u32 r = 2; r <= 36; r++) {
        SCOPED_TRACE(std::string(type) + " radix " + std::to_string(r));
        const std::string max = to_radix(max_mag, r);
        const std::string want_max = dec(IntRange<T>::MAX);
        EXPECT_EQ(radix<T>(max, r), want_max) << max;
        EXPECT_EQ(radix<T>("+" + max, r), want_max);
        std::string upper = max;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(radix<T>(upper, r), want_max) << upper;
        // Zeros in front add length but no value, so a long text must not count as an overflow by
        // its length alone.
        EXPECT_EQ(radix<T>(std::string(40, '0') + max, r), want_max);
        EXPECT_EQ(radix<T>(increment(max, r), r), "PosOverflow") << increment(max, r);
        // The last digit overflows before the '!' is reached: for u8 in radix 10, "256!" is
        // PosOverflow, not InvalidDigit.
        EXPECT_EQ(radix<T>(increment(max, r) + "!", r), "PosOverflow");
        // A signed minimum reaches one further from zero than the maximum. For i8 in radix 10 the
        // texts are "127", "-128" and the failing "-129". Unsigned types take no minus at all, so
        // "-1" is a bad digit.
        if constexpr (SIGNED) {
            const std::string min = increment(max, r);  // |MIN| = MAX + 1
            EXPECT_EQ(radix<T>("-" + min, r), dec(IntRange<T>::MIN)) << min;
            EXPECT_EQ(radix<T>("-" + increment(min, r), r), "NegOverflow");
            EXPECT_EQ(radix<T>("-" + max, r), dec(static_cast<T>(-IntRange<T>::MAX)));
        } else {
            EXPECT_EQ(radix<T>("0", r), "0");
            EXPECT_EQ(radix<T>("-1", r), "InvalidDigit");
        }
    }
}

TEST(IntParse, EveryWidthAndRadixAtItsBoundaries) {
    check_boundaries<u8>("u8");
    check_boundaries<u16>("u16");
    check_boundaries<u32>("u32");
    check_boundaries<u64>("u64");
    check_boundaries<u128>("u128");
    check_boundaries<i8>("i8");
    check_boundaries<i16>("i16");
    check_boundaries<i32>("i32");
    check_boundaries<i64>("i64");
    check_boundaries<i128>("i128");
}

TEST(IntParse, DigitAlphabet) {
    struct Case {
        // A std::string with an explicit length is needed for the last row, whose second byte is
        // zero. \xc1 and \xe1 are 'A' and 'a' with the top bit set, so a parser that dropped that
        // bit would take them for digits.
        std::string text;
        u32 radix;
        // Decimal whatever the radix of the text: "A" in radix 11 is the single digit ten, hence
        // "10".
        std::string want;
    } cases[] = {
        {"z", 36, "35"},
        {"Z", 36, "35"},
        {"z", 35, "InvalidDigit"},
        {"9", 9, "InvalidDigit"},
        {"1", 2, "1"},
        {"2", 2, "InvalidDigit"},
        {"a", 10, "InvalidDigit"},
        {"A", 11, "10"},
        // Bytes next to the digit and letter ranges, and bytes above ASCII.
        {"/", 36, "InvalidDigit"},
        {":", 36, "InvalidDigit"},
        {"@", 36, "InvalidDigit"},
        {"[", 36, "InvalidDigit"},
        {"`", 36, "InvalidDigit"},
        {"{", 36, "InvalidDigit"},
        {"\xc1", 36, "InvalidDigit"},
        {"\xe1", 36, "InvalidDigit"},
        {std::string("1\0", 2), 10, "InvalidDigit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(radix<u32>(c.text, c.radix), c.want) << '"' << c.text << "\" radix " << c.radix;
}

// The library's own instance: the hexadecimal reader.
TEST(IntParse, HexadecimalReader) {
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"ffffffffffffffff", "18446744073709551615"},
        {"FFFFFFFFFFFFFFFF", "18446744073709551615"},
        {"10000000000000000", "PosOverflow"},
        {"1000000000000000g", "InvalidDigit"},  // 17 bytes, but the bad byte comes before any overflow
        {"10000000000000000g", "PosOverflow"},
        {"0000000000000000f", "15"},
        {"00000000000000000000ffffffffffffffff", "18446744073709551615"},
        {"+1A", "26"},
        {"7f3a9c000000-7f3a9c021000", "InvalidDigit"},
        {"-1", "InvalidDigit"},
        {"g", "InvalidDigit"},
        {"+", "InvalidDigit"},
        {"", "Empty"},
    };
    // In radix 16 'g' is the first letter past the alphabet, and a '-' further inside a text is a
    // bad digit like it.
    for (const auto& c : cases) EXPECT_EQ(radix<u64>(c.text, 16), c.want) << '"' << c.text << '"';
}

TEST(IntParse, RadixOutsideTwoToThirtySixPanicsAtTheCaller) {
    for (u32 r : {0u, 1u, 37u, 4294967295u}) {
        SCOPED_TRACE(testing::Message() << "radix " << r);
        // Nothing with a destructor may live in the jumped-over frames.
        auto p = panic_test::capture_panic([r] {
            // Calls the library directly because the radix helper takes a std::string, whose
            // destructor a jump would skip. The text is one plain digit, so the radix alone is at
            // fault.
            core::num::from_ascii_radix<u64>(core::Slice<u8>{reinterpret_cast<const u8*>("1"), 1}, r, &kCaller);
        });
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->message, "from_ascii_radix: radix must lie in the range `[2, 36]` - found " + std::to_string(r));
        EXPECT_EQ(p->file, "src/maps.k");
        EXPECT_EQ(p->line, 12u);
        EXPECT_EQ(p->col, 9u);
    }
}

// What the parser must answer, derived from std::from_chars (which takes no
// '+' and stops at the first non-digit instead of failing).
template <class T>
std::string oracle(const std::string& s, int r) {
    // Tested first because std::from_chars reports an empty text as an invalid argument, which
    // would come out as InvalidDigit.
    if (s.empty()) return "Empty";
    std::string rest = s;
    if (rest[0] == '+') {
        rest.erase(0, 1);
        // Without the '-' test, "+-1" would lose its plus and be read as -1. A lone sign counts as
        // a bad digit, not as an empty text.
        if (rest.empty() || rest[0] == '-') return "InvalidDigit";
    }
    T v{};
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v, r);
    // Range has to be tested before the end pointer: for "999x" as u8, from_chars consumes the
    // digits, reports a range error and stops at the 'x', yet the wanted answer is PosOverflow.
    if (ec == std::errc::result_out_of_range) return rest[0] == '-' ? "NegOverflow" : "PosOverflow";
    if (ec != std::errc() || ptr != rest.data() + rest.size()) return "InvalidDigit";
    return dec(v);
}

// Random texts near the width's digit count, mostly valid digits, with
// occasional signs and foreign bytes anywhere.
template <class T>
void differential(std::mt19937_64& rng, int rounds, const char* type) {
    static const char kForeign[] = "+-/:@[`{ zZ\x80";
    std::uniform_int_distribution<int> radix_d(2, 36), pct(0, 99);
    for (int i = 0; i < rounds; i++) {
        int r = radix_d(rng);
        // Lengths run from 0 to three past the digits of the maximum, so texts land on both sides
        // of overflow. For u8 in radix 2 that is 0 to 11 digits, the sign not counted.
        usize width = to_radix(static_cast<u128>(IntRange<T>::MAX), static_cast<u32>(r)).size();
        usize len = std::uniform_int_distribution<usize>(0, width + 3)(rng);
        std::string s;
        int sign = pct(rng);
        if (sign < 15) s += '-';
        else if (sign < 25) s += '+';
        for (usize k = 0; k < len; k++) {
            int roll = pct(rng);
            // sizeof counts the closing zero byte, so the last index is sizeof - 2: 12 bytes,
            // indexes 0 to 11.
            if (roll < 3) s += kForeign[std::uniform_int_distribution<usize>(0, sizeof(kForeign) - 2)(rng)];
            else if (roll < 8) s += '0';
            else {
                char ch = kDigits[static_cast<usize>(std::uniform_int_distribution<int>(0, r - 1)(rng))];
                s += roll < 20 ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            }
        }
        ASSERT_EQ(radix<T>(s, static_cast<u32>(r)), oracle<T>(s, r)) << type << " radix " << r << " \"" << s << '"';
    }
}

TEST(IntParse, AgreesWithFromCharsOnRandomTexts) {
    // The fixed seed makes a failure repeatable. All widths draw from this one generator in turn,
    // so a changed round count or call order changes the texts of the widths after it.
    std::mt19937_64 rng(0x6b656c6d);
    differential<u8>(rng, 20000, "u8");
    differential<i8>(rng, 20000, "i8");
    differential<u16>(rng, 20000, "u16");
    differential<i16>(rng, 20000, "i16");
    differential<u32>(rng, 20000, "u32");
    differential<i32>(rng, 20000, "i32");
    differential<u64>(rng, 20000, "u64");
    differential<i64>(rng, 20000, "i64");
}

}  // namespace
