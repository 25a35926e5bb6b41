/*
 * Passes each inline decode overload to KELM_EMIT, with a cast selecting the f64, f32 or f16 one.
 */
#include <core/num/imp/flt2dec/decoder.hpp>

namespace core::num::imp::flt2dec::decoder {

namespace {
KELM_EMIT(static_cast<SignedDecoded (*)(f64)>(&decode));
KELM_EMIT(static_cast<SignedDecoded (*)(f32)>(&decode));
KELM_EMIT(static_cast<SignedDecoded (*)(f16)>(&decode));
}  // namespace

}  // namespace core::num::imp::flt2dec::decoder
