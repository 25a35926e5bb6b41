/*
 * Debug output of the argument snapshot, delegated to its iterator.
 */
#include <vesk/sys/args/common.hpp>

bool core::fmt::Debug<::vesk::sys::args::common::Args>::fmt(const void* value, Formatter& f) {
    return static_cast<const ::vesk::sys::args::common::Args*>(value)->iter.fmt_debug(f);
}
