/*
 * Builds an error status from a raw wait status, refusing zero, and forwards exec and the parent
 * id to the platform's process layer.
 */
#include <vesk/os/unix/process.hpp>

#include <core/panicking.hpp>
#include <vesk/sys/process/unix/unix/start.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::process {

::vesk::process::ExitStatusError ExitStatusExt<::vesk::process::ExitStatusError>::from_raw(i32 raw) {
    if (raw == 0) {
        static constexpr char msg[] = "<ExitStatusError as ExitStatusExt>::from_raw(0) but zero is not an error";
        ::core::Unit u{};
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                      ::core::panicking::debug_object(u), KELM_HERE());
    }
    // `raw` is the wait status, not the exit code: a child that exits with 1 arrives here as 256.
    return ::vesk::process::ExitStatusError{{raw}};
}

::vesk::io::Error CommandExt<::vesk::process::Command>::exec(Command& c) {
    return ::vesk::sys::process::unix::unix::start::exec(c.inner);
}

u32 parent_id() { return ::vesk::sys::process::unix::unix::parent_id(); }

}  // namespace vesk::os::unix::process

#pragma pop_macro("unix")
