/*
 * Resolves a host name with getaddrinfo and walks the resulting list as socket addresses.
 * lookup_host passes ownership of the list to a LookupHost, whose cursor moves through it while
 * the head is kept for the release. On failure the resolver configuration may be reloaded before
 * the error is built from the saved code and errno.
 */
#include <vesk/sys/net/connection/socket/lookup.hpp>

#include <errno.h>
#include <sys/socket.h>

#include <alloc/borrow.hpp>
#include <alloc/fmt/format.hpp>
#include <core/ffi/c_str.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/sys/env/unix.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>
#include <vesk/sys/net/connection/socket/addr.hpp>
#include <vesk/sys/pal/unix/conf.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::net::connection::socket {

extern "C" int __res_init();

namespace {

// C libraries before 2.26 read the resolver configuration once per process;
// after a failed lookup they are told to read it again, so a network that
// came up later is seen by the next lookup.
void reload_resolver_config() {
    auto v = ::vesk::sys::pal::unix::conf::glibc_version();
    // An unknown version skips the reload. For example 2.25 reloads and 2.26 does not.
    if (v.is_some() && (v->major < 2 || (v->major == 2 && v->minor < 26))) (void)__res_init();
}

::vesk::io::Error lookup_error(int code, int err) {
    // Only EAI_SYSTEM puts the cause in errno; for the other codes `err` has no meaning and the
    // resolver's own text is used.
    if (code == EAI_SYSTEM) return ::vesk::io::Error::from_raw_os_error(err);
    const char* text = ::gai_strerror(code);
    auto c = ::core::ffi::c_str::CStr::from_bytes_with_nul_unchecked(
        {reinterpret_cast<const u8*>(text), __builtin_strlen(text) + 1});
    auto lossy = c.to_string_lossy();
    auto msg = ::alloc::fmt::format::format_inner(
        ::core::fmt::format_args<"failed to lookup address information: {}">(lossy.as_str()));
    return ::vesk::io::Error::new_str(::core::io::error::ErrorKind::Uncategorized, msg.as_str());
}

}  // namespace

LookupHost::~LookupHost() {
    // A moved-from object has a null head, so the list is freed once.
    if (list_head != nullptr) ::freeaddrinfo(list_head);
}

::core::option::Option<::core::net::SocketAddr> LookupHost::next() {
    while (next_entry != nullptr) {
        const ::addrinfo* e = next_entry;
        // Advanced before the conversion, so that `continue` moves past a skipped entry instead of
        // looping on it.
        next_entry = e->ai_next;
        auto a = socket_addr_from_c(e->ai_addr, e->ai_addrlen);
        if (a.is_err()) continue;  // another family
        ::core::net::SocketAddr out = a.value();
        // getaddrinfo was given no service, so its entries carry port 0 until this line.
        out.set_port(port);
        return ::core::option::Some(out);
    }
    return ::core::option::None;
}

::vesk::io::Result<LookupHost> lookup_host(::core::Str host, u16 port) {
    using R = ::vesk::io::Result<LookupHost>;
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<R>({host.ptr, host.len}, [&](const char* c_host) -> R {
        ::addrinfo hints;
        __builtin_memset(&hints, 0, sizeof hints);
        // Without a socket type the resolver lists an address once per type, and callers would see
        // duplicates. The zeroed family field is AF_UNSPEC, which admits both IPv4 and IPv6.
        hints.ai_socktype = SOCK_STREAM;
        ::addrinfo* list = nullptr;
        int code, err;
        {
            // The resolver reads the environment (LOCALDOMAIN, RES_OPTIONS, ...).
            ::vesk::sys::env::unix::EnvReadGuard env;
            code = ::getaddrinfo(c_host, nullptr, &hints, &list);
            err = errno;  // before the unlock can touch it
        }
        if (code == 0) return LookupHost(list, port);
        // `err` was saved earlier, so whatever the reload does to errno can't change the reported
        // error.
        reload_resolver_config();
        return ::core::result::Err(lookup_error(code, err));
    });
}

}  // namespace vesk::sys::net::connection::socket

#pragma pop_macro("unix")
