// `vesk::random::DefaultRandomSource`: secure random bytes from the kernel.
#pragma once

#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace vesk::random {

struct DefaultRandomSource {
    // Fills the whole buffer, waiting for the kernel's pool to be
    // initialised if need be. Failures panic.
    void fill_bytes(u8* buf, usize len, const ::core::panic::location::Location* loc = KELM_HERE()) const;
};

}  // namespace vesk::random
