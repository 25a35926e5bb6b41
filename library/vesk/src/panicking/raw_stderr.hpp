// The panic runtime's own lines go through the raw standard-error writer
// (no lock, no buffer, no allocation). Write errors are dropped: the
// reports ignore them.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::panicking::raw_stderr {

// Writes the request to descriptor 2, ignoring the result.
KELM_INLINE void print(::core::fmt::Arguments args) { (void)::vesk::sys::stdio::unix::STDERR.write_fmt(args); }

}  // namespace vesk::panicking::raw_stderr
