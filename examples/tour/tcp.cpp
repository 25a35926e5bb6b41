// Tour section: a TCP echo over the IPv4 loopback, and the Debug form of
// a socket. The kernel chooses the ports, so only stable text is printed.
#include <core/fmt/builder.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/net/tcp.hpp>
#include <alloc/fmt/format.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

// One thread plays both ends. This works because the kernel completes a loopback connection before
// accept is called, and the seven bytes fit in the socket buffers, so no write waits for its
// reader.
void tour_tcp() {
    using core::net::ip_addr::IpAddr;
    using core::net::ip_addr::Ipv4Addr;
    using core::net::socket_addr::SocketAddr;
    // Port 0 lets the kernel pick a free port; the client learns it from the listener's local
    // address.
    SocketAddr any_port = SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0);

    auto listener = vesk::net::tcp::TcpListener::bind(any_port);
    if (listener.is_err()) return _print(format_args<"tcp: cannot listen: {}\n">(listener.error()));
    auto client = vesk::net::tcp::TcpStream::connect(listener.value().local_addr().value());
    if (client.is_err()) return _print(format_args<"tcp: cannot connect: {}\n">(client.error()));
    auto server = listener.value().accept();
    if (server.is_err()) return _print(format_args<"tcp: cannot accept: {}\n">(server.error()));

    const char* text = "echo me";
    core::Slice<u8> out{reinterpret_cast<const u8*>(text), 7};
    u8 got[7];
    u8 back[7];
    // The order matters: each blocking read follows the write that feeds it, and && stops at the
    // first failure, so no read waits for data that was never sent.
    bool ok = client.value().write_all(out).is_ok() && server.value().stream.read_exact({got, 7}).is_ok() &&
              server.value().stream.write_all({got, 7}).is_ok() && client.value().read_exact({back, 7}).is_ok();
    // After a failure the length is 0, because back may then be partly or wholly unset.
    _print(format_args<"tcp: echoed {:?} over the loopback: {}\n">(core::Str(reinterpret_cast<const char*>(back), ok ? 7 : 0), ok));
    _print(format_args<"tcp: the server saw its client at {}\n">(server.value().addr.ip()));

    // A zero read time-out is refused.
    auto zero = client.value().set_read_timeout(core::time::Duration::zero());
    if (zero.is_err()) _print(format_args<"tcp: zero time-out: {}\n">(zero.error()));

    // The Debug form, with the kernel's numbers (ports, descriptor) masked.
    auto form = alloc::fmt::format::format_inner(format_args<"{:?}">(client.value()));
    // Masking never lengthens the text; a form longer than 128 bytes is cut off.
    char masked[128];
    usize n = 0;
    core::Str t = form.as_str();
    const char* p = t.c_ptr();
    bool in_number = false;
    for (usize i = 0; i < t.len && n < sizeof masked; i++) {
        bool digit = p[i] >= '0' && p[i] <= '9';
        if (digit && in_number) continue;
        in_number = digit && i >= 1 && (p[i - 1] == ':' || (i >= 4 && __builtin_memcmp(p + i - 4, "fd: ", 4) == 0));
        masked[n++] = in_number ? 'N' : p[i];
    }
    _print(format_args<"tcp: {}\n">(core::Str(masked, n)));
}
