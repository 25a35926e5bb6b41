/*
 * Writes the Debug text of c_void and of pointers to it. For a pointer, value is where the pointer
 * is stored, so it is loaded once and its target is never read.
 */
#include <core/ffi/c_void.hpp>

#include <core/fmt.hpp>

namespace core::fmt {

bool Debug<::core::ffi::c_void>::fmt(const void*, Formatter& f) { return f.write_str(Str("c_void")); }

bool Debug<::core::ffi::c_void*>::fmt(const void* value, Formatter& f) {
    return pointer_fmt_inner(reinterpret_cast<usize>(*static_cast<::core::ffi::c_void* const*>(value)), f);
}

bool Debug<const ::core::ffi::c_void*>::fmt(const void* value, Formatter& f) {
    return pointer_fmt_inner(reinterpret_cast<usize>(*static_cast<const ::core::ffi::c_void* const*>(value)), f);
}

}  // namespace core::fmt
