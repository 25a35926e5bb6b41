// The program's own exit code.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::common {

struct ExitCode {
    u8 code;
};
static_assert(sizeof(ExitCode) == 1);

}  // namespace vesk::sys::process::unix::common

KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::ExitCode);

#pragma pop_macro("unix")
