// `vesk::os::net::linux_ext::addr`: Linux abstract names of Unix-domain
// sockets. An abstract name lives in its own namespace, not in the file
// system: its sun_path starts with a 0 byte and the name is the length - 3
// bytes after it, any values.
#pragma once

// `unix` and `linux` name namespaces; GNU mode predefines them as macros.
#pragma push_macro("unix")
#undef unix
#pragma push_macro("linux")
#undef linux

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/unix/net/addr.hpp>

namespace vesk::os::net::linux_ext::addr {

template <class A>
struct SocketAddrExt;

template <>
struct SocketAddrExt<::vesk::os::unix::net::addr::SocketAddr> {
    using SocketAddr = ::vesk::os::unix::net::addr::SocketAddr;
    // The name when the address is abstract.
    static ::core::option::Option<::core::Slice<u8>> as_abstract_name(const SocketAddr& self);
    // The address of an abstract name of at most 107 bytes (the leading 0
    // takes one of sun_path's 108); a longer one gives InvalidInput
    // "abstract name must be shorter than SUN_LEN".
    static ::vesk::io::Result<SocketAddr> from_abstract_name(::core::Slice<u8> name);
};

}  // namespace vesk::os::net::linux_ext::addr

#pragma pop_macro("linux")
#pragma pop_macro("unix")
