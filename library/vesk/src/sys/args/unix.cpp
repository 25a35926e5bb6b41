#include <vesk/sys/args/unix.hpp>

namespace vesk::sys::args::unix::imp {

isize RECORDED_ARGC = 0;
const u8* const* RECORDED_ARGV = nullptr;

namespace {
// The loader calls initialisers with (argc, argv, envp) on glibc.
void really_init(int argc, char** argv, char**) {
    RECORDED_ARGC = argc;
    RECORDED_ARGV = reinterpret_cast<const u8* const*>(argv);
}
}  // namespace

// The ".00000" suffix sorts this entry before every compiler-made entry of
// the library's .init_array, so the arguments are known before any other
// initialiser of the library runs.
__attribute__((section(".init_array.00000"), used)) const InitFn ARGV_INIT_ARRAY = &really_init;

}  // namespace vesk::sys::args::unix::imp
