/*
 * Builds the Debug text of a C argument list with the formatter's builders, nesting the inner
 * record as the single tuple field; the arguments themselves are not read.
 */
#include <core/ffi/va_list.hpp>

#include <core/fmt/builders.hpp>

namespace core::fmt {

bool Debug<::core::ffi::va_list::VaListInner>::fmt(const void* value, Formatter& f) {
    const auto& in = *static_cast<const ::core::ffi::va_list::VaListInner*>(value);
    return f.debug_struct(Str("VaListInner")).field(Str("ptr"), in.ptr).finish();
}

bool Debug<::core::ffi::va_list::VaList>::fmt(const void* value, Formatter& f) {
    const auto& v = *static_cast<const ::core::ffi::va_list::VaList*>(value);
    return f.debug_tuple(Str("VaList")).field(v.inner).finish();
}

}  // namespace core::fmt
