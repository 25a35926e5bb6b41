/*
 * Turns the kernel's two hardware-capability words into the feature bits that fill word 0 of the
 * cache, and maps a single feature to its printable name. A feature's enumerator value is also its
 * bit position in the result, so the enum and the masks here have to change together. The function
 * keeps no state: the same two words give the same bits.
 */
#include <vesk_detect/detect/arch/powerpc64.hpp>

#include <core/panicking.hpp>

namespace vesk_detect::detect::arch::powerpc64 {

namespace {
constexpr u64 HWCAP_ALTIVEC = 0x10000000;
constexpr u64 HWCAP_VSX = 0x00000080;
constexpr u64 HWCAP2_ARCH_2_07 = 0x80000000;
constexpr u64 HWCAP2_ARCH_3_00 = 0x00800000;
// Sets bits 2 to 5, the enumerator values of the four power8 features.
constexpr u64 POWER8_BITS = 0x3C;   // power8, -altivec, -vector, -crypto
constexpr u64 POWER9_BITS = 0x1C0;  // power9, -altivec, -vector
}  // namespace

::core::Str to_str(Feature f, const ::core::panic::location::Location* loc) {
    switch (f) {
        case Feature::altivec: return ::core::Str("altivec");
        case Feature::vsx: return ::core::Str("vsx");
        case Feature::power8: return ::core::Str("power8");
        case Feature::power8_altivec: return ::core::Str("power8-altivec");
        case Feature::power8_vector: return ::core::Str("power8-vector");
        case Feature::power8_crypto: return ::core::Str("power8-crypto");
        case Feature::power9: return ::core::Str("power9");
        case Feature::power9_altivec: return ::core::Str("power9-altivec");
        case Feature::power9_vector: return ::core::Str("power9-vector");
    }
    ::core::panicking::panic("internal error: entered unreachable code", loc);
}

u64 features_from(u64 hwcap, u64 hwcap2) {
    u64 f = 0;
    if (hwcap & HWCAP_ALTIVEC) f |= u64{1} << static_cast<u8>(Feature::altivec);
    if (hwcap & HWCAP_VSX) f |= u64{1} << static_cast<u8>(Feature::vsx);
    // Bits above the low half are ignored. A low half of 0x80800000 passes both tests below and
    // adds 0x3C | 0x1C0 = 0x1FC.
    u64 low2 = hwcap2 & 0xFFFFFFFF;
    if (low2 & HWCAP2_ARCH_2_07) f |= POWER8_BITS;
    if (low2 & HWCAP2_ARCH_3_00) f |= POWER9_BITS;
    return f;
}

}  // namespace vesk_detect::detect::arch::powerpc64
