// The compiler calls std::terminate when an unwinding panic reaches a frame
// that may not unwind (a destructor, or any function the compiler treats as
// noexcept, that calls something which can unwind). Inside the library that
// is exactly the "cannot unwind" panic, so the symbol is defined here (the
// version script keeps it local) and the library never refers to a C++
// runtime for it. The declaration in the standard headers already carries
// noreturn and default visibility; repeating them differently is an error.
#include <core/panicking.hpp>

namespace std {
void terminate() noexcept {
    ::core::panicking::panic_cannot_unwind();
}
}  // namespace std
