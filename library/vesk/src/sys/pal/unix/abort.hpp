#pragma once

namespace vesk::sys::pal::unix {
// The C abort: no message, no cleanup.
[[noreturn]] void abort_internal();
}  // namespace vesk::sys::pal::unix
