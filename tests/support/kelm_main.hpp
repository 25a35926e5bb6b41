// Plays the compiler's part for a program's entry: builds the main closure
// as a borrowed `Fn() -> i32` interface object and enters the library
// through vesk::rt::lang_start_internal, as a compiled program's generated
// main does.
#pragma once

#include <utility>

#include <vesk/rt.hpp>

namespace kelm_test {

template <class F>
struct MainClosure {
    static i32 call(const void* self) { return (*static_cast<const F*>(self))(); }
    static i32 call_mut(void* self) { return (*static_cast<F*>(self))(); }
    static constexpr ::vesk::rt::MainVTable vtable{nullptr, sizeof(F), alignof(F), &call_mut, &call_mut, &call};
};

// The start-up marker compiled programs wrap their main in: short
// backtraces stop at its frame. It keeps a frame of its own (never inlined,
// the call is no tail call).
template <class F>
__attribute__((noinline)) i32 __kelm_begin_short_backtrace(const F& f) {
    i32 r = f();
    asm volatile("" ::: "memory");
    return r;
}

// Runs `main_fn` (returning int) as the program's main function.
template <class F>
isize lang_start(const F& main_fn, int argc, char** argv, u8 sigpipe = 0) {
    return ::vesk::rt::lang_start_internal(&main_fn, &MainClosure<F>::vtable, argc,
                                           reinterpret_cast<const u8* const*>(argv), sigpipe);
}

}  // namespace kelm_test

// Defines the C main of a test program whose Kelm main is the function
// `kelm_main(int argc, char** argv)`, with the given SigpipePolicy byte.
#define KELM_PROGRAM_MAIN_WITH_SIGPIPE(sigpipe)                                            \
    int kelm_main(int argc, char** argv);                                                  \
    int main(int argc, char** argv) {                                                      \
        return static_cast<int>(kelm_test::lang_start(                                       \
            [&] { return kelm_test::__kelm_begin_short_backtrace([&] { return kelm_main(argc, argv); }); }, \
                                                      argc, argv, (sigpipe)));             \
    }
#define KELM_PROGRAM_MAIN() KELM_PROGRAM_MAIN_WITH_SIGPIPE(0)
