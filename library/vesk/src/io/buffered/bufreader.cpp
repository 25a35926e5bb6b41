/*
 * Holds the parts of the buffered reader that do not depend on the reader type: the buffer's
 * memory, vector growth before a copy, and appending text after a UTF-8 check.
 */
#include <vesk/io/buffered/bufreader.hpp>

#include <core/str/converts.hpp>

namespace vesk::io::buffered::bufreader {

namespace buffer {

Buffer Buffer::with_capacity(usize capacity) {
    // Nothing is allocated for zero capacity; `free()` recognises this case by the capacity, not
    // by the placeholder pointer.
    if (capacity == 0) return Buffer{reinterpret_cast<u8*>(1), 0, 0, 0};
    u8* p = ::alloc::alloc::alloc_fresh({capacity, 1});
    if (p == nullptr) ::alloc::alloc::handle_alloc_error({capacity, 1});
    return Buffer{p, capacity, 0, 0};
}

void Buffer::free() {
    if (capacity != 0) __kelmc::__kelm_dealloc(buf, capacity, 1);
    // Makes a second call do nothing.
    capacity = 0;
}

}  // namespace buffer

Result<Unit> reserve_for_buffered(Vec<u8>& v, usize additional) {
    if (v.capacity() - v.len() >= additional) return Unit{};
    usize need;
    if (__builtin_add_overflow(v.len(), additional, &need))
        return ::core::result::Err(Error::from_kind(::core::io::error::ErrorKind::OutOfMemory));
    // With length 10, capacity 16 and 10 more bytes, `need` is 20 and `target` 32, so 22 are
    // reserved. A doubling that would wrap is replaced by the maximum.
    usize target = v.capacity() * 2;
    if (v.capacity() > (~usize{0} >> 1)) target = ~usize{0};
    if (target < need) target = need;
    if (target < 8) target = 8;
    if (v.try_reserve_exact(target - v.len()).is_err())
        return ::core::result::Err(Error::from_kind(::core::io::error::ErrorKind::OutOfMemory));
    return Unit{};
}

Result<usize> append_validated_bytes(String& s, const Vec<u8>& tmp) {
    if (::core::str::converts::from_utf8(tmp.as_slice()).is_err())
        return ::core::result::Err(Error::from_static(&::vesk::io::error::INVALID_UTF8));
    Vec<u8>& bytes = s.as_mut_vec();
    bytes.extend_from_slice(tmp.as_slice());
    return tmp.len();
}

}  // namespace vesk::io::buffered::bufreader
