// The compiler calls std::terminate when an unwinding panic reaches a frame
// that may not unwind (a destructor, or any function the compiler treats as
// noexcept, that calls something which can unwind). Inside the library that
// is exactly the "cannot unwind" panic, so the symbol is defined here, hidden,
// and the library never refers to a C++ runtime for it.
#include <core/panicking.hpp>

namespace std {
[[noreturn]] __attribute__((visibility("hidden"))) void terminate() noexcept {
    ::core::panicking::panic_cannot_unwind();
}
}  // namespace std
