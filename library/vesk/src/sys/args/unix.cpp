#include <vesk/sys/args/unix.hpp>

#include <string.h>

namespace vesk::sys::args::unix::imp {

isize RECORDED_ARGC = 0;
const u8* const* RECORDED_ARGV = nullptr;

namespace {
// The loader calls initialisers with (argc, argv, envp) on glibc.
void really_init(int argc, char** argv, char**) {
    // Relaxed: written before any thread of the program exists.
    __atomic_store_n(&RECORDED_ARGC, argc, __ATOMIC_RELAXED);
    __atomic_store_n(&RECORDED_ARGV, reinterpret_cast<const u8* const*>(argv), __ATOMIC_RELAXED);
}
}  // namespace

::vesk::sys::args::common::Args args() {
    using ::vesk::ffi::os_str::OsString;
    const u8* const* argv = __atomic_load_n(&RECORDED_ARGV, __ATOMIC_RELAXED);
    isize argc = argv == nullptr ? 0 : __atomic_load_n(&RECORDED_ARGC, __ATOMIC_RELAXED);
    ::alloc::vec::Vec<OsString> out = ::alloc::vec::Vec<OsString>::with_capacity(argc < 0 ? 0 : static_cast<usize>(argc));
    for (isize i = 0; i < argc; i++) {
        const u8* a = argv[i];
        if (a == nullptr) break;
        out.push(OsString::from_vec(
            ::alloc::vec::Vec<u8>::to_vec({a, strlen(reinterpret_cast<const char*>(a))})));
    }
    return ::vesk::sys::args::common::Args{
        ::vesk::sys::helpers::vec_iter::VecIter<OsString>(static_cast<::alloc::vec::Vec<OsString>&&>(out))};
}

// The ".00000" suffix sorts this entry before every compiler-made entry of
// the library's .init_array, so the arguments are known before any other
// initialiser of the library runs.
__attribute__((section(".init_array.00000"), used)) const InitFn ARGV_INIT_ARRAY = &really_init;

}  // namespace vesk::sys::args::unix::imp
