/*
 * Gives the two refused borrows their fixed messages, each naming the borrow already alive rather
 * than the one refused.
 */
#include <core/cell.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::core::cell::BorrowError>::fmt(const void*, Formatter& f) {
    return f.pad(Str("RefCell already mutably borrowed"));
}

bool Display<::core::cell::BorrowMutError>::fmt(const void*, Formatter& f) {
    return f.pad(Str("RefCell already borrowed"));
}

}  // namespace core::fmt
