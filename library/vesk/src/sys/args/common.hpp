// The argument snapshot: copies of the recorded argument strings, handed out
// by move from either end.
#pragma once

#include <core/fmt/traits.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/sys/helpers/vec_iter.hpp>

namespace vesk::sys::args::common {

struct Args {
    ::vesk::sys::helpers::vec_iter::VecIter<::vesk::ffi::os_str::OsString> iter;

    core::option::Option<::vesk::ffi::os_str::OsString> next() { return iter.next(); }
    core::option::Option<::vesk::ffi::os_str::OsString> next_back() { return iter.next_back(); }
    usize len() const { return iter.len(); }
};
static_assert(sizeof(Args) == 32);

}  // namespace vesk::sys::args::common

// A list of the arguments not yet handed out.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::args::common::Args);
