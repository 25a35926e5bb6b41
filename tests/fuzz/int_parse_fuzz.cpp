// Integer parsing against libstdc++'s from_chars: the first byte picks the
// radix, the second the type, the rest is the text. After an optional '+'
// (which from_chars does not take) both must agree: the same value, an
// overflow, or, where from_chars stops early or reads nothing, an invalid
// digit.
#include <charconv>
#include <cstdlib>
#include <limits>

#include <core/num/int_parse.hpp>

namespace {

using core::num::error::IntErrorKind;

template <class T>
void check(const char* text, usize len, u32 radix) {
    auto ours = core::num::from_ascii_radix<T>(core::Slice<u8>{reinterpret_cast<const u8*>(text), len}, radix,
                                               KELM_HERE());
    const char* p = text;
    const char* end = text + len;
    if (len == 0) {
        if (ours.is_ok() || ours.error().kind != IntErrorKind::Empty) abort();
        return;
    }
    // from_chars takes no '+', and a '-' only for signed types.
    bool plus = *p == '+';
    if (plus) p++;
    if (plus && p != end && *p == '-') {  // "+-..." is invalid here, "-..." after '+' there
        if (ours.is_ok() || ours.error().kind != IntErrorKind::InvalidDigit) abort();
        return;
    }
    T v{};
    std::from_chars_result r = std::from_chars(p, end, v, static_cast<int>(radix));
    bool overflow = r.ec == std::errc::result_out_of_range;
    if (overflow) {
        // The value left the range before any byte that is no digit.
        if (ours.is_ok()) abort();
        IntErrorKind k = ours.error().kind;
        if (k != IntErrorKind::PosOverflow && k != IntErrorKind::NegOverflow) abort();
        return;
    }
    if (r.ec != std::errc{} || r.ptr != end) {
        if (ours.is_ok() || ours.error().kind != IntErrorKind::InvalidDigit) abort();
        return;
    }
    if (ours.is_err() || ours.value() != v) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    if (size < 2) return 0;
    u32 radix = 2 + data[0] % 35;
    u8 width = data[1] % 6;
    const char* text = reinterpret_cast<const char*>(data + 2);
    usize len = size - 2;
    switch (width) {
        case 0: check<i8>(text, len, radix); break;
        case 1: check<u16>(text, len, radix); break;
        case 2: check<i32>(text, len, radix); break;
        case 3: check<u32>(text, len, radix); break;
        case 4: check<i64>(text, len, radix); break;
        default: check<u64>(text, len, radix); break;
    }
    return 0;
}
