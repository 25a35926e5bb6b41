// A short tour of the library as a compiled Kelm program uses it: start-up
// through the runtime, formatted printing, Debug forms, growable strings
// and vectors, error values, a panic caught with its report captured, and
// a clean exit through the runtime's cleanup.
#include <alloc/fmt/format.hpp>
#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>
#include <core/str/count.hpp>
#include <kelm_main.hpp>
#include <vesk/io/error.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_threads();
void tour_text();
void tour_backtrace();
void tour_strings();
void tour_tcp();

namespace tour {
struct Point {
    i32 x, y;
};
}  // namespace tour

// A user type's Debug form, built with the struct builder.
template <>
struct core::fmt::Debug<tour::Point> {
    static bool fmt(const void* value, core::fmt::Formatter& f) {
        const auto& p = *static_cast<const tour::Point*>(value);
        return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
    }
};

void tour_sort();
void tour_fs();
void tour_process();

namespace {

// The text a capture sink received.
core::Str sink_text(const vesk::io::stdio::LocalStream& sink) {
    auto& m = const_cast<vesk::sync::poison::mutex::Mutex<vesk::io::Vec<u8>>&>(*sink);
    auto g = m.lock();
    return {g.value()->as_ptr(), g.value()->len()};
}

}  // namespace

void tour_numbers();
void tour_net();
void tour_unix_socket();

int kelm_main(int argc, char** argv) {
    _print(format_args<"Hello from {} on {}!\n">(core::Str("vesk"), core::Str(KELM_TOUR_TARGET)));
    _print(format_args<"started with {} argument(s)\n">(static_cast<i64>(argc)));

    // Format options: width, fill, alignment, sign, radix, alternate form.
    _print(format_args<"[{:^9}] [{:>+6}] [{:#010x}] [{:b}]\n">(core::Str("centre"), 42, 255u, 10u));

    // Debug forms, plain and pretty.
    tour::Point p{3, -4};
    _print(format_args<"{:?}\n{:#?}\n">(p, p));

    // Strings and vectors grow through the allocation entry points.
    alloc::vec::Vec<u32> squares;
    for (u32 i = 1; i <= 8; i++) squares.push(i * i);
    alloc::string::String line = alloc::fmt::format::format_inner(
        format_args<"{} squares, the last is {}">(static_cast<u64>(squares.len()), squares.as_slice()[squares.len() - 1]));
    _print(format_args<"{}\n">(line.as_str()));
    core::Str word("h\u00e9llo\t!");
    _print(format_args<"{:?} has {} characters\n">(word, static_cast<u64>(core::str::count::do_count_chars(word))));

    tour_text();

    // Errors of the operating system are values with their own forms.
    vesk::io::error::Error e = vesk::io::error::Error::from_raw_os_error(2);
    _print(format_args<"{}\n{:?}\n">(e, e));

    // A broken precondition panics and unwinds; here the panic is caught and
    // its report lands in this thread's capture sink instead of stderr.
    auto sink = vesk::io::stdio::LocalStream::new_();
    vesk::io::stdio::set_output_capture(core::option::Option<vesk::io::stdio::LocalStream>(sink));
    auto r = kelm_test::catch_unwind([&] { core::panicking::panic_bounds_check(squares.len() + 1, squares.len(), KELM_HERE()); });
    vesk::io::stdio::set_output_capture(core::option::None);
    if (r.is_err())
        _print(format_args<"caught a panic: {}\nits report: {:?}\n">(kelm_test::payload_text(r.error()),
                                                                     sink_text(sink)));

    tour_sort();
    tour_fs();
    tour_process();
    tour_numbers();
    tour_threads();
    tour_backtrace();
    tour_strings();
    tour_net();
    tour_tcp();
    tour_unix_socket();

    // No newline at the end: the runtime's exit-time flush writes it out.
    _print(format_args<"bye">());
    return 0;
}

KELM_PROGRAM_MAIN()
