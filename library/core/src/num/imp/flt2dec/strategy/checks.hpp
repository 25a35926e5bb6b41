// The precondition checks the digit generators share (private to them:
// internal linkage in every file that includes this).
#pragma once

#include <core/num/imp/flt2dec/decoder.hpp>
#include <core/panicking.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::flt2dec::strategy::checks {

template <usize N>
[[noreturn]] KELM_COLD static void fail(const char (&msg)[N]) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, KELM_HERE());
}

// m > 0, lo > 0, hi > 0, m + hi without overflow, m >= lo, in this order.
static inline void check_decoded(const decoder::Decoded& d) {
    if (d.mant == 0) fail("assertion failed: d.mant > 0");
    if (d.minus == 0) fail("assertion failed: d.minus > 0");
    if (d.plus == 0) fail("assertion failed: d.plus > 0");
    u64 sum;
    if (__builtin_add_overflow(d.mant, d.plus, &sum)) fail("assertion failed: d.mant.checked_add(d.plus).is_some()");
    if (d.mant < d.minus) fail("assertion failed: d.mant.checked_sub(d.minus).is_some()");
}

static inline void check_shortest_buf(usize len) {
    if (len < 17) fail("assertion failed: buf.len() >= MAX_SIG_DIGITS");
}

}  // namespace core::num::imp::flt2dec::strategy::checks
