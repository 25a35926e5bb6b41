// A program whose functions carry names of both mangling schemes of
// compiled code (assembler labels) and that panics three calls deep, for
// the backtrace the panic report prints.
#include <kelm_main.hpp>

#include <core/panicking.hpp>

extern "C" {
// kelm_bt::inner, hashed-path scheme.
__attribute__((noinline)) void kelm_bt_inner(int depth) asm("_ZN7kelm_bt5inner17h0123456789abcdefE");
// myapp::outer, structured scheme.
__attribute__((noinline)) void kelm_bt_outer(int depth) asm("_KNvC5myapp5outer");
}

void kelm_bt_inner(int depth) {
    static constexpr char msg[] = "deep panic";
    if (depth > 0) core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof msg - 1, KELM_HERE());
    asm volatile("" ::: "memory");
}

void kelm_bt_outer(int depth) {
    kelm_bt_inner(depth + 1);
    asm volatile("" ::: "memory");
}

int kelm_main(int argc, char**) {
    kelm_bt_outer(argc);
    return 0;
}

KELM_PROGRAM_MAIN()
