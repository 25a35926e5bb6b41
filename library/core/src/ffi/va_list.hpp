// `core::ffi::va_list::VaList`: a C argument list, as a one-field record
// around `VaListInner` {ptr}.
#pragma once

#include <core/ffi/c_void.hpp>
#include <core/fmt/traits.hpp>

namespace core::ffi::va_list {

struct VaListInner {
    ::core::ffi::c_void* ptr;
};

struct VaList {
    VaListInner inner;
};
static_assert(sizeof(VaList) == 8);

}  // namespace core::ffi::va_list

// VaList(VaListInner { ptr: 0x... }) (pretty under '#').
KELM_FMT_FORM(core::fmt::Debug, ::core::ffi::va_list::VaList);
KELM_FMT_FORM(core::fmt::Debug, ::core::ffi::va_list::VaListInner);
