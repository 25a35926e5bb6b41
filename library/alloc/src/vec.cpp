// The non-generic halves of `alloc::vec::Vec`: index-assertion panics and
// the byte-slice copy.
#include <alloc/vec.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace alloc::vec {

// An index equal to len is legal and appends: with len 3, index 3 passes and 4 lands here.
KELM_COLD void insert_mut::assert_failed(usize index, usize len, const Location* loc) {
    core::panicking::panic_fmt(
        core::fmt::format_args<"insertion index (is {}) should be <= len (is {})">(index, len), loc);
}
KELM_COLD void swap_remove::assert_failed(usize index, usize len) {
    core::panicking::panic_fmt(
        core::fmt::format_args<"swap_remove index (is {}) should be < len (is {})">(index, len), KELM_HERE());
}
// Unlike insertion, an index equal to len fails, since no element is stored there.
KELM_COLD void remove::assert_failed(usize index, usize len, const Location* loc) {
    core::panicking::panic_fmt(core::fmt::format_args<"removal index (is {}) should be < len (is {})">(index, len),
                               loc);
}
// Splitting at len is allowed and yields an empty tail.
KELM_COLD void split_off::assert_failed(usize at, usize len, const Location* loc) {
    core::panicking::panic_fmt(
        core::fmt::format_args<"`at` split index (is {}) should be <= len (is {})">(at, len), loc);
}

template <>
Vec<u8> Vec<u8>::to_vec(core::Slice<u8> s) {
    // Returning early keeps a zero-size request from the allocator and an empty slice's pointer
    // from memcpy.
    if (s.len == 0) return Vec();
    u8* p = ::alloc::alloc::alloc_fresh({s.len, 1});
    if (p == nullptr) ::alloc::raw_vec::handle_error(TryReserveError::alloc_error({s.len, 1}));
    __builtin_memcpy(p, s.ptr, s.len);
    // Length and capacity are both s.len: a 3-byte copy has capacity 3, so the next push must grow
    // the buffer.
    return from_raw_parts(p, s.len, s.len);
}

}  // namespace alloc::vec

bool core::fmt::Debug<::alloc::vec::Vec<core::u8>>::fmt(const void* value, Formatter& f) {
    // The slice is a named local because the slice formatter takes its value by address.
    core::Slice<core::u8> bytes = static_cast<const ::alloc::vec::Vec<core::u8>*>(value)->as_slice();
    return Debug<core::Slice<u8>>::fmt(&bytes, f);
}
