// Threads: a named thread computes a value and hands it back through join;
// a panicking one hands back its payload; the CPU count the program may use.
#include <core/fmt/builder.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>
#include <kelm_spawn.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/thread/functions.hpp>

void tour_threads() {
    using core::fmt::format_args;
    using vesk::io::stdio::_print;
    auto worker = kelm_test::spawn(
        [] {
            u64 sum = 0;
            for (u64 i = 1; i <= 100; i++) sum += i;
            auto name = vesk::thread::current::current().name();
            _print(format_args<"thread {:?} sums 1..=100\n">(name));
            return sum;
        },
        "tour-worker");
    auto sum = worker.value().join();
    if (sum.is_ok()) _print(format_args<"joined with {}\n">(sum.value()));
    vesk::io::stdio::set_output_capture(core::option::Option<vesk::io::stdio::LocalStream>(
        vesk::io::stdio::LocalStream::new_()));  // keep the child's report off the tour's output
    auto failing = kelm_test::spawn(
        []() -> int { core::panicking::panic(reinterpret_cast<const u8*>("no result"), 9, KELM_HERE()); }, "tour-failing");
    auto failed = failing.value().join();
    vesk::io::stdio::set_output_capture(core::option::None);
    if (failed.is_err()) _print(format_args<"a join gave the panic: {}\n">(kelm_test::payload_text(failed.error())));
    auto n = vesk::thread::functions::available_parallelism();
    if (n.is_ok()) _print(format_args<"available parallelism: {}\n">(n.value()));
}
