/*
 * Computes the value just below an exclusive range end, and panics through fail when the type has
 * no such value.
 */
#include <core/pat.hpp>

#include <type_traits>

#include <core/panicking.hpp>

namespace core::pat {

namespace {
template <usize N>
[[noreturn]] KELM_COLD void fail(const char (&msg)[N], const ::core::panic::location::Location* loc) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, loc);
}
}  // namespace

template <class T>
T RangePattern<T>::sub_one(T value, const ::core::panic::location::Location* loc) {
    if constexpr (std::is_same_v<T, ::core::fmt::Char>) {
        // The subtraction is unsigned, so U+0000 wraps to 0xFFFFFFFF and the upper bound alone
        // catches it; U+E000 gives 0xDFFF, a surrogate.
        const u32 x = static_cast<u32>(value) - 1;
        if (x > 0x10FFFF || (x >= 0xD800 && x <= 0xDFFF)) fail("exclusive range to start of valid chars", loc);
        return static_cast<T>(x);
    } else {
        // (std::is_signed is false for the 128-bit types in strict mode.)
        constexpr bool is_signed = T(-1) < T(0);
        // Only the sign bit set: for i8, 1 << 7 is 128, which casts to -128.
        constexpr T min = is_signed ? static_cast<T>(T(1) << (sizeof(T) * 8 - 1)) : T(0);
        // Tested before subtracting, since a signed value would overflow and an unsigned one would
        // wrap.
        if (value == min) fail("exclusive range end at minimum value of type", loc);
        return static_cast<T>(value - 1);
    }
}

// The header only declares these instances, so a new type needs a line in both files.
template struct RangePattern<u8>;
template struct RangePattern<u16>;
template struct RangePattern<u32>;
template struct RangePattern<u64>;
template struct RangePattern<u128>;
template struct RangePattern<i8>;
template struct RangePattern<i16>;
template struct RangePattern<i32>;
template struct RangePattern<i64>;
template struct RangePattern<i128>;
template struct RangePattern<::core::fmt::Char>;

}  // namespace core::pat
