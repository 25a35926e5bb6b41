/*
 * Builds owned C strings from bytes, turns them into vectors, strings and boxes, and frees them.
 * Checked construction looks for a NUL first and then hands the vector to an unchecked builder,
 * which trims the block to its length. That exact fit is essential, because both destructors pass
 * the stored length as the size of the block to free. Conversions that give the block away empty
 * the CString through into_raw, so they read the length before that call.
 */
#include <alloc/ffi/c_str.hpp>

#include <alloc/borrow.hpp>
#include <alloc/raw_vec.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/str/converts.hpp>

namespace alloc::ffi::c_str {

using ::core::ffi::c_str::detail::find_nul;
using ::core::result::Err;
using ::core::result::Result;

namespace {

// A fresh one-byte block holding only the NUL.
u8* nul_only_block() {
    u8* p = ::alloc::alloc::alloc_fresh({1, 1});
    if (p == nullptr) ::alloc::alloc::handle_alloc_error({1, 1});
    p[0] = 0;
    return p;
}

// An exact-size copy of a C string's bytes, NUL included.
u8* exact_copy(CStr s) {
    u8* p = ::alloc::boxed::box_new_uninit(1, s.len);
    s.clone_to_uninit(p);
    return p;
}

Result<CString, NulError> new_from_bytes(core::Slice<u8> bytes) {
    usize cap;
    // A length of the largest usize would wrap the capacity to 0; capacity_overflow does not
    // return, so cap is valid below.
    if (__builtin_add_overflow(bytes.len, 1, &cap)) ::alloc::raw_vec::capacity_overflow();
    Vec<u8> v = Vec<u8>::with_capacity(cap);
    v.extend_from_slice(bytes);
    // The copy is searched, not the input, so on failure the same vector can move into the error.
    // For the bytes {97, 0, 98} the error holds position 1 and all three bytes.
    core::option::Option<usize> nul = find_nul(v.as_slice());
    if (nul.is_some()) return Err(NulError{*nul, static_cast<Vec<u8>&&>(v)});
    // The spare byte takes the NUL: no reallocation.
    return CString::_from_vec_unchecked(static_cast<Vec<u8>&&>(v));
}

}  // namespace

Result<CString, NulError> CString::SpecNewImpl<core::Slice<u8>>::spec_new_impl(core::Slice<u8> bytes) {
    return new_from_bytes(bytes);
}
Result<CString, NulError> CString::SpecNewImpl<core::SliceMut<u8>>::spec_new_impl(core::SliceMut<u8> bytes) {
    return new_from_bytes({bytes.ptr, bytes.len});
}
Result<CString, NulError> CString::SpecNewImpl<core::Str>::spec_new_impl(core::Str text) {
    return new_from_bytes({text.ptr, text.len});
}

CString CString::_from_vec_unchecked(Vec<u8> v) {
    // Reserving exactly one byte keeps a full vector from growing by doubling in push. At length
    // and capacity 5 this asks for 6 bytes, where amortized growth would take 10 and leave a
    // surplus to trim.
    if (v.len() == v.capacity()) v.reserve_exact(1);
    v.push(0);
    ::alloc::boxed::Box<u8[]> b = v.into_boxed_slice();
    usize n;
    // The box gives up ownership here and stores its length in n; from now on the returned CString
    // alone frees the block.
    u8* p = b.into_raw(&n);
    return CString(p, n);
}

CString CString::from_vec_unchecked(Vec<u8> v) { return _from_vec_unchecked(static_cast<Vec<u8>&&>(v)); }

Result<CString, FromVecWithNulError> CString::from_vec_with_nul(Vec<u8> v) {
    // An empty vector has no NUL either, so it is reported as NotNulTerminated.
    core::option::Option<usize> nul = find_nul(v.as_slice());
    if (nul.is_none())
        return Err(FromVecWithNulError{FromVecWithNulError::Kind::NotNulTerminated, 0, static_cast<Vec<u8>&&>(v)});
    // Comparing only the first NUL is enough: if it is the last byte, no other can exist. For {97,
    // 0, 98, 0} the first is at 1, and 1 + 1 differs from 4, so the error is InteriorNul at 1.
    if (*nul + 1 != v.len())
        return Err(FromVecWithNulError{FromVecWithNulError::Kind::InteriorNul, *nul, static_cast<Vec<u8>&&>(v)});
    return from_vec_with_nul_unchecked(static_cast<Vec<u8>&&>(v));
}

CString CString::from_vec_with_nul_unchecked(Vec<u8> v) {
    ::alloc::boxed::Box<u8[]> b = v.into_boxed_slice();
    usize n;
    u8* p = b.into_raw(&n);
    return CString(p, n);
}

CString CString::from_raw(char* p) { return CString(reinterpret_cast<u8*>(p), __builtin_strlen(p) + 1); }

Result<::alloc::string::String, IntoStringError> CString::into_string() {
    auto r = ::core::str::converts::from_utf8(as_bytes());
    // The check covers the text without its NUL. On failure the string moves into the error, which
    // leaves this object empty.
    if (r.is_err()) return Err(IntoStringError{static_cast<CString&&>(*this), r.error()});
    // into_raw_bytes sets len_ to 0, so the length is saved first. For "hi" n is 3: the String
    // gets length 2 and capacity 3, which still matches the size of the block.
    usize n = len_;
    return ::alloc::string::String::from_raw_parts(into_raw_bytes(), n - 1, n);
}

Vec<u8> CString::into_bytes() {
    usize n = len_;
    return Vec<u8>::from_raw_parts(into_raw_bytes(), n - 1, n);
}

::alloc::boxed::Box<CStr> CString::into_boxed_c_str() {
    // The box takes over the block with the NUL counted, since its destructor frees by that
    // length; as above, n must be read first.
    usize n = len_;
    return ::alloc::boxed::Box<CStr>(into_raw_bytes(), n);
}

CString CString::default_() { return CString(nul_only_block(), 1); }

CString::~CString() {
    // An empty block only comes from a broken from_vec_with_nul_unchecked
    // contract; there is nothing to clear or free then.
    if (ptr_ == nullptr || len_ == 0) return;
    // The length is at least 1 here, so the first byte exists.
    ptr_[0] = 0;
    // Size and alignment must match those of the allocation, which is why no constructor may keep
    // spare capacity.
    __kelmc::__kelm_dealloc(ptr_, len_, 1);
}

}  // namespace alloc::ffi::c_str

namespace core::ffi::c_str {

using ::alloc::ffi::c_str::CString;

::alloc::borrow::Cow<Str> CStr::to_string_lossy() const {
    return ::alloc::string::String::from_utf8_lossy(to_bytes());
}

CString CStr::to_owned() const { return CString(::alloc::ffi::c_str::exact_copy(*this), len); }

void CStr::clone_into(CString& target) const {
    const usize n = len, m = target.len_;
    // With equal lengths the bytes, NUL included, are replaced in place without allocating.
    // memmove also allows the source to be the target itself.
    if (m == n) {
        __builtin_memmove(target.ptr_, ptr, n);
        return;
    }
    // The target holds a valid one-byte string while its old block is
    // refilled, so that it stays a C string should the growth not return.
    CString placeholder = CString::default_();
    u8* old_block = target.ptr_;
    // Order matters: the old block is saved first, then the target takes the one-byte block.
    // into_raw_bytes empties the placeholder, so its destructor frees nothing, and the old block
    // passes to v alone.
    target.ptr_ = placeholder.into_raw_bytes();
    target.len_ = 1;
    // Length 0 makes new bytes start at the front, while capacity m records the true size of the
    // old block.
    auto v = ::alloc::vec::Vec<u8>::from_raw_parts(old_block, 0, m);
    if (n <= m) {
        // No growth; the source may be a suffix of the old block itself.
        __builtin_memmove(old_block, ptr, n);
        // The length now covers the new string with its NUL; with m = 6 and n = 3 the block is
        // later trimmed from 6 bytes to 3.
        v.set_len(n);
    } else {
        // A source of more than m bytes cannot lie within the m-byte old block, so moving that
        // block during growth does not invalidate the source.
        v.extend_from_slice({ptr, n});
    }
    // Move assignment swaps the new block in, and the temporary it uses then frees the one-byte
    // placeholder.
    target = CString::from_vec_with_nul_unchecked(static_cast<::alloc::vec::Vec<u8>&&>(v));
}

}  // namespace core::ffi::c_str

namespace alloc::boxed {

using ::core::ffi::c_str::CStr;

Box<CStr> Box<CStr>::from(CStr s) { return Box(::alloc::ffi::c_str::exact_copy(s), s.len); }

Box<CStr> Box<CStr>::default_() { return Box(::alloc::ffi::c_str::nul_only_block(), 1); }

Box<CStr>::~Box() {
    // A moved-from box is null with length 0 and owns nothing.
    if (ptr_ == nullptr || len_ == 0) return;
    ptr_[0] = 0;
    __kelmc::__kelm_dealloc(ptr_, len_, 1);
}

}  // namespace alloc::boxed

bool core::fmt::Debug<::alloc::ffi::c_str::CString>::fmt(const void* value, Formatter& f) {
    ::core::ffi::c_str::CStr s = static_cast<const ::alloc::ffi::c_str::CString*>(value)->as_c_str();
    return Debug<::core::ffi::c_str::CStr>::fmt(&s, f);
}

bool core::fmt::Debug<const ::alloc::ffi::c_str::CString*>::fmt(const void* value, Formatter& f) {
    // The value is the address of a pointer, so one dereference yields the CString to print.
    return Debug<::alloc::ffi::c_str::CString>::fmt(*static_cast<const ::alloc::ffi::c_str::CString* const*>(value), f);
}

bool core::fmt::Display<::alloc::ffi::c_str::NulError>::fmt(const void* value, Formatter& f) {
    const auto* e = static_cast<const ::alloc::ffi::c_str::NulError*>(value);
    return f.write_fmt(format_args<"nul byte found in provided data at position: {}">(e->position));
}

bool core::fmt::Debug<::alloc::ffi::c_str::NulError>::fmt(const void* value, Formatter& f) {
    const auto* e = static_cast<const ::alloc::ffi::c_str::NulError*>(value);
    return f.debug_tuple("NulError").field(e->position).field(e->bytes).finish();
}

bool core::fmt::Display<::alloc::ffi::c_str::FromVecWithNulError>::fmt(const void* value, Formatter& f) {
    const auto* e = static_cast<const ::alloc::ffi::c_str::FromVecWithNulError*>(value);
    // The position has no meaning for this kind, so the message leaves it out.
    if (e->kind == ::alloc::ffi::c_str::FromVecWithNulError::Kind::NotNulTerminated)
        return f.write_str(Str("data provided is not nul terminated"));
    return f.write_fmt(format_args<"data provided contains an interior nul byte at pos {}">(e->position));
}

bool core::fmt::Display<::alloc::ffi::c_str::IntoStringError>::fmt(const void*, Formatter& f) {
    return f.pad(Str("C string contained non-utf8 bytes"));
}
