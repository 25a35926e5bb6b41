/*
 * Lowers the exponent of f × 2^e by shifting f left, then shifts back to prove that no bit was
 * lost.
 */
#include <core/num/imp/diy_float.hpp>

#include <core/panicking.hpp>

namespace core::num::imp::diy_float {

Fp Fp::normalize_to(i16 target) const {
    i32 edelta = i32{e} - target;
    if (edelta < 0) {
        ::core::panicking::panic("assertion failed: edelta >= 0", KELM_HERE());
    }
    // Shifting a u64 by 64 or more is undefined, so such a distance yields 0, which passes the
    // check only for f = 0.
    u64 shifted = edelta >= 64 ? 0 : f << edelta;
    u64 back = edelta >= 64 ? 0 : shifted >> edelta;
    if (back != f)
        ::core::panicking::assert_failed(::core::panicking::AssertionKind::Equal, back, f, ::core::option::None,
                                         KELM_HERE());
    return Fp{shifted, target};
}

}  // namespace core::num::imp::diy_float
