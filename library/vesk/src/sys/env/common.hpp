// The environment snapshot: the (name, value) pairs copied out of the C
// environment, handed out by move.
#pragma once

#include <core/fmt/traits.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/sys/helpers/vec_iter.hpp>

namespace vesk::sys::env::common {
struct EnvPair {
    ::vesk::ffi::os_str::OsString name;
    ::vesk::ffi::os_str::OsString value;
};
}  // namespace vesk::sys::env::common

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::vesk::sys::env::common::EnvPair> : std::true_type {};
}  // namespace alloc::raw_vec

namespace vesk::sys::env::common {

struct Env {
    ::vesk::sys::helpers::vec_iter::VecIter<EnvPair> iter;

    core::option::Option<EnvPair> next() { return iter.next(); }
    // Exact: the remaining count is both bounds.
    usize len() const { return iter.len(); }
};
static_assert(sizeof(Env) == 32);

}  // namespace vesk::sys::env::common

// A two-element tuple of the quoted strings.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::env::common::EnvPair);
// A list of the pairs not yet handed out.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::env::common::Env);
