// The address parsers over arbitrary bytes (libFuzzer hands over a block of
// exactly the input's size, so an over-read is caught). Whatever parses must
// print as text that parses back to the same value.
#include <cstdlib>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/fixed_buf.hpp>
#include <core/net.hpp>

namespace {

template <class T>
void round_trip(core::Slice<u8> in) {
    auto r = T::parse_ascii(in);
    if (r.is_err()) return;
    u8 buf[64];
    core::fmt::fixed_buf::FixedBuf out(buf);
    if (core::fmt::write(&out, &core::fmt::write_vtable<core::fmt::fixed_buf::FixedBuf>,
                         core::fmt::format_args<"{}">(r.value())))
        abort();
    auto back = T::parse_ascii(core::Slice<u8>{out.buf, out.len});
    if (back.is_err() || !(back.value() == r.value())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    core::Slice<u8> in{data, size};
    round_trip<core::net::Ipv4Addr>(in);
    round_trip<core::net::Ipv6Addr>(in);
    round_trip<core::net::IpAddr>(in);
    round_trip<core::net::SocketAddrV4>(in);
    round_trip<core::net::SocketAddrV6>(in);
    round_trip<core::net::SocketAddr>(in);
    return 0;
}
