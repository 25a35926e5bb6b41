// The PowerPC64 features that compiled code can test, as bits of the
// cache's word 0.
#pragma once

#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/str.hpp>

namespace vesk_detect::detect::arch::powerpc64 {

using ::core::u64;
using ::core::u8;

enum class Feature : u8 {
    altivec = 0,
    vsx = 1,
    power8 = 2,
    power8_altivec = 3,
    power8_vector = 4,
    power8_crypto = 5,
    power9 = 6,
    power9_altivec = 7,
    power9_vector = 8,
};

// The feature's name ("altivec", "power8-vector", ...); any other value is
// the unreachable-code panic.
::core::Str to_str(Feature f, const ::core::panic::location::Location* loc = KELM_HERE());

// Feature bits from AT_HWCAP and the low 32 bits of AT_HWCAP2.
u64 features_from(u64 hwcap, u64 hwcap2);

}  // namespace vesk_detect::detect::arch::powerpc64
