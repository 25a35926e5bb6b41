// `core::ffi::c_void`: the C `void` as a named type, with the Debug forms of
// the type itself and of pointers to it.
#pragma once

#include <core/fmt/traits.hpp>

namespace core::ffi {

enum class c_void : unsigned char {};

}  // namespace core::ffi

// "c_void", as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::ffi::c_void);
// The pointer form ("0x" and lower-case hex; '#' zero-pads to 18).
KELM_FMT_FORM(core::fmt::Debug, ::core::ffi::c_void*);
KELM_FMT_FORM(core::fmt::Debug, const ::core::ffi::c_void*);
