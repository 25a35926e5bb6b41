/*
 * Passes the token word on with the same Formatter, so the caller's format options still apply.
 */
#include <vesk/sync/mpmc/zero.hpp>

namespace core::fmt {

bool Debug<::vesk::sync::mpmc::zero::ZeroToken>::fmt(const void* value, Formatter& f) {
    return Debug<usize>::fmt(&static_cast<const ::vesk::sync::mpmc::zero::ZeroToken*>(value)->token, f);
}

}  // namespace core::fmt
