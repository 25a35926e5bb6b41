/*
 * Keeps owned C strings in a pointer vector that ends in a null, as exec expects. Ownership moves
 * in through into_raw and back out through from_raw, whose temporary frees the string.
 */
#include <vesk/sys/process/unix/common/cstring_array.hpp>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::common::cstring_array {

CStringArray CStringArray::with_capacity(usize n) {
    auto v = ::alloc::vec::Vec<const char*>::with_capacity(n + 1);
    v.push(nullptr);
    return CStringArray(static_cast<::alloc::vec::Vec<const char*>&&>(v));
}

CStringArray::~CStringArray() noexcept(false) {
    // A moved-from array has no buffer and not even the null.
    usize n = ptrs_.len();
    // Written as i + 1 < n because n - 1 would wrap for an empty vector. With n = 3, strings 0 and
    // 1 are freed and the null is skipped.
    for (usize i = 0; i + 1 < n; i++) CString::from_raw(const_cast<char*>(ptrs_[i]));
}

void CStringArray::push(CString s) {
    usize last = ptrs_.len() - 1;
    // The new string takes the null's slot and a fresh null follows: [a, null] becomes [a, b,
    // null].
    ptrs_[last] = s.into_raw();
    ptrs_.push(nullptr);
}

void CStringArray::write(usize i, CString s, const ::core::panic::location::Location* loc) {
    // The length leaves out the null, so the terminator cannot be overwritten.
    if (i >= len()) ::core::panicking::panic_bounds_check(i, len(), loc);
    const char* old = ptrs_[i];
    ptrs_[i] = s.into_raw();
    CString::from_raw(const_cast<char*>(old));
}

CStr CStringArray::index(usize i, const ::core::panic::location::Location* loc) const {
    if (i >= len()) ::core::panicking::panic_bounds_check(i, len(), loc);
    const char* p = ptrs_[i];
    return CStr{reinterpret_cast<const u8*>(p), __builtin_strlen(p) + 1};
}

}  // namespace vesk::sys::process::unix::common::cstring_array

bool core::fmt::Debug<::vesk::sys::process::unix::common::cstring_array::CStringArray>::fmt(const void* value,
                                                                                          Formatter& f) {
    auto it = static_cast<const ::vesk::sys::process::unix::common::cstring_array::CStringArray*>(value)->iter();
    auto l = f.debug_list();
    while (auto s = it.next()) l.entry(*s);
    return l.finish();
}

#pragma pop_macro("unix")
