#include <vesk/net/hostname.hpp>

#include <errno.h>

#include <alloc/vec.hpp>
#include <core/slice/memchr.hpp>
#include <vesk/sys/net/hostname.hpp>

namespace vesk::net::hostname {

::vesk::io::Result<::vesk::ffi::os_str::OsString> hostname() {
    using ::core::io::error::ErrorKind;
    using ::core::result::Err;
    i64 max = ::vesk::sys::net::hostname::host_name_max();
    // -1 is "no limit known"; anything else negative, or a limit with no
    // room for the NUL, is no usable size.
    if (max < -1 || max == __INT64_MAX__) return Err(::vesk::io::Error::from_kind(ErrorKind::OutOfMemory));
    usize cap = max == -1 ? 256 : static_cast<usize>(max) + 1;
    ::alloc::vec::Vec<u8> buf;
    if (buf.try_reserve_exact(cap).is_err()) return Err(::vesk::io::Error::from_kind(ErrorKind::OutOfMemory));
    for (;;) {
        cap = buf.capacity();
        i32 err = ::vesk::sys::net::hostname::gethostname(buf.as_mut_ptr(), cap);
        if (err == 0) {
            auto nul = ::core::slice::memchr::memchr_aligned(0, {buf.as_mut_ptr(), cap});
            if (nul.is_some()) {
                buf.set_len(*nul);
                return ::vesk::ffi::os_str::OsString::from_vec(static_cast<::alloc::vec::Vec<u8>&&>(buf));
            }
            // No NUL within the buffer: the name may have been cut.
        } else if (err != ENAMETOOLONG && err != EINVAL) {
            return Err(::vesk::io::Error::from_raw_os_error(err));
        }
        usize grown = cap * 2 > 8 ? cap * 2 : 8;
        if (buf.try_reserve_exact(grown).is_err()) return Err(::vesk::io::Error::from_kind(ErrorKind::OutOfMemory));
    }
}

}  // namespace vesk::net::hostname
