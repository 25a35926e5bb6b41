/*
 * Cleanup comes before the C exit because that call never returns; abort skips cleanup, and the
 * fixed-name entry shares its path.
 */
#include <vesk/process/exit.hpp>

#include <vesk/rt.hpp>
#include <vesk/sys/exit.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

namespace vesk::process {

void exit(i32 code) {
    ::vesk::rt::cleanup();
    ::vesk::sys::exit::exit(code);
}

void abort() { ::vesk::sys::pal::unix::abort_internal(); }

}  // namespace vesk::process

namespace __kelmc {
void __kelm_abort() { ::vesk::process::abort(); }
}  // namespace __kelmc
