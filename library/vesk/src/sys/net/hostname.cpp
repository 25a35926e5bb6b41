/*
 * Thin wrappers over libc: sysconf's number passes through untouched, while a failed gethostname
 * is turned into its errno.
 */
#include <vesk/sys/net/hostname.hpp>

#include <errno.h>
#include <unistd.h>

namespace vesk::sys::net::hostname {

i64 host_name_max() { return ::sysconf(_SC_HOST_NAME_MAX); }

i32 gethostname(u8* buf, usize len) { return ::gethostname(reinterpret_cast<char*>(buf), len) == 0 ? 0 : errno; }

}  // namespace vesk::sys::net::hostname
