/*
 * Ends the process, with fatal first formatting its line into a stack buffer so that it can go out
 * in a single write.
 */
#include <vesk/sys/pal/unix/abort.hpp>

#include <stdlib.h>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/fixed_buf.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::sys::pal::unix {

void abort_internal() { ::abort(); }

void fatal(::core::fmt::Arguments msg) {
    auto line = [&] { return ::core::fmt::format_args<"fatal runtime error: {}, aborting\n">(msg); };
    u8 bytes[256];
    ::core::fmt::fixed_buf::FixedBuf buf(bytes);
    const ::vesk::sys::stdio::unix::Stderr& err = ::vesk::sys::stdio::unix::STDERR;
    // A true result means the line did not fit; the partial text is dropped and the line is
    // formatted again straight to the writer.
    if (!::core::fmt::write(&buf, &::core::fmt::write_vtable<::core::fmt::fixed_buf::FixedBuf>, line()))
        (void)err.write_all(::core::Slice<u8>{buf.buf, buf.len});
    else
        (void)err.write_fmt(line());
    abort_internal();
}

}  // namespace vesk::sys::pal::unix
