// A short tour of the library as a compiled Kelm program uses it: start-up
// through the runtime, formatted printing to standard output, growable
// strings and vectors, and a clean exit through the runtime's cleanup.
#include <alloc/fmt/format.hpp>
#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/builder.hpp>
#include <kelm_main.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

int kelm_main(int argc, char** argv) {
    _print(format_args<"Hello from {} on {}!\n">(core::Str("vesk"), core::Str(KELM_TOUR_TARGET)));
    _print(format_args<"started with {} argument(s)\n">(static_cast<i64>(argc)));

    // Format options: width, fill, alignment, sign, radix, alternate form.
    _print(format_args<"[{:^9}] [{:>+6}] [{:#010x}] [{:b}]\n">(core::Str("centre"), 42, 255u, 10u));

    // Strings and vectors grow through the allocation entry points.
    alloc::vec::Vec<u32> squares;
    for (u32 i = 1; i <= 8; i++) squares.push(i * i);
    alloc::string::String line = alloc::fmt::format::format_inner(
        format_args<"{} squares, the last is {}">(static_cast<u64>(squares.len()), squares.as_slice()[squares.len() - 1]));
    _print(format_args<"{}\n">(line.as_str()));

    // Debug forms escape text and show structure.
    _print(format_args<"{:?} has {} characters\n">(core::Str("h\u00e9llo\t!"), static_cast<u64>(7)));

    // No newline at the end: the runtime's exit-time flush writes it out.
    _print(format_args<"bye">());
    return 0;
}

KELM_PROGRAM_MAIN()
