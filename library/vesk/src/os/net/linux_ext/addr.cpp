/*
 * Converts between abstract names and Unix-domain socket addresses. The length, not a terminator,
 * marks where a name ends, so zero bytes inside it count.
 */
#include <vesk/os/net/linux_ext/addr.hpp>

#pragma push_macro("unix")
#undef unix
#pragma push_macro("linux")
#undef linux

namespace vesk::os::net::linux_ext::addr {

using ::vesk::os::unix::net::addr::CAddr;
using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::addr::UnixAddrKind;
namespace domain = ::vesk::sys::net::connection::socket::unix::domain;

namespace {
constexpr ::vesk::io::error::StaticErrorMessage NAME_TOO_LONG =
    KELM_IO_CONST_ERROR(InvalidInput, "abstract name must be shorter than SUN_LEN");
}  // namespace

::core::option::Option<::core::Slice<u8>> SocketAddrExt<SocketAddr>::as_abstract_name(const SocketAddr& self) {
    UnixAddrKind k = self.address();
    if (k.tag != UnixAddrKind::Tag::Abstract) return ::core::option::None;
    // The bytes lie inside `self`, so the slice must not outlive that address.
    return k.bytes;
}

::vesk::io::Result<SocketAddr> SocketAddrExt<SocketAddr>::from_abstract_name(::core::Slice<u8> name) {
    if (name.len >= domain::SUN_PATH_LEN)
        return ::core::result::Err(::vesk::io::Error::from_static(&NAME_TOO_LONG));
    // Zeroing also sets sun_path[0] to 0, the byte that marks the address as abstract.
    CAddr c{};
    c.addr.sun_family = domain::AF_UNIX_;
    if (name.len != 0) __builtin_memcpy(c.addr.sun_path + 1, name.ptr, name.len);
    // No terminator is counted: a 3-byte name gives 2 + 1 + 3 = 6.
    c.len = domain::SUN_PATH_OFFSET + 1 + static_cast<u32>(name.len);
    return SocketAddr::from_c(c);
}

}  // namespace vesk::os::net::linux_ext::addr

#pragma pop_macro("linux")
#pragma pop_macro("unix")
