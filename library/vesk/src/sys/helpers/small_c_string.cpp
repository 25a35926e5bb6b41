#include <vesk/sys/helpers/small_c_string.hpp>

#include <string.h>

#include <alloc/alloc.hpp>

namespace vesk::sys::helpers::small_c_string {

const ::vesk::io::error::StaticErrorMessage NUL_ERR =
    KELM_IO_CONST_ERROR(InvalidInput, "file name contained an unexpected NUL byte");

bool contains_nul(Slice<u8> bytes) { return bytes.len != 0 && ::memchr(bytes.ptr, 0, bytes.len) != nullptr; }

HeapCStr::HeapCStr(Slice<u8> bytes) : size_(bytes.len + 1) {
    ptr_ = ::__kelmc::__kelm_alloc(size_, 1);
    if (ptr_ == nullptr) ::alloc::alloc::handle_alloc_error({size_, 1});
    __builtin_memcpy(ptr_, bytes.ptr, bytes.len);
    ptr_[bytes.len] = 0;
}

HeapCStr::~HeapCStr() {
    ptr_[0] = 0;
    ::__kelmc::__kelm_dealloc(ptr_, size_, 1);
}

}  // namespace vesk::sys::helpers::small_c_string
