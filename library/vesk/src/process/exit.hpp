// Ending the process.
#pragma once

#include <core/primitive.hpp>

namespace vesk::process {

// Runs the one-time runtime cleanup, claims the right to exit, then calls
// the C exit with `code`.
[[noreturn]] void exit(i32 code);

// Ends the process at once by SIGABRT: no message, no cleanup.
[[noreturn]] void abort();

}  // namespace vesk::process

namespace __kelmc {
// Fixed-name entry called by compiled code: vesk::process::abort.
[[noreturn]] void __kelm_abort();
}  // namespace __kelmc
