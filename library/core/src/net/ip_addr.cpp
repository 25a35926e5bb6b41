/*
 * Implements the by-pointer bit operators and the text forms of the IP address types. Display does
 * the work: without a width or precision the address is written straight to the formatter,
 * otherwise it is first built in a stack buffer and padded as one piece. Debug and the pointer
 * forms forward to Display, and IpAddr picks the branch by its tag, so the padding choice is made
 * only in the two concrete Display methods.
 */
#include <core/net/ip_addr.hpp>

#include <core/fmt.hpp>
#include <core/net/display_buffer.hpp>
#include <core/net/ip_addr/text.hpp>

namespace core::ops::bit {

using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;

void BitAndAssign<Ipv4Addr, const Ipv4Addr*>::bitand_assign(Ipv4Addr* self, const Ipv4Addr* rhs) { *self &= *rhs; }
void BitOrAssign<Ipv4Addr, const Ipv4Addr*>::bitor_assign(Ipv4Addr* self, const Ipv4Addr* rhs) { *self |= *rhs; }
void BitAndAssign<Ipv6Addr, const Ipv6Addr*>::bitand_assign(Ipv6Addr* self, const Ipv6Addr* rhs) { *self &= *rhs; }
void BitOrAssign<Ipv6Addr, const Ipv6Addr*>::bitor_assign(Ipv6Addr* self, const Ipv6Addr* rhs) { *self |= *rhs; }

}  // namespace core::ops::bit

namespace core::fmt {

using ::core::net::display_buffer::DisplayBuffer;
using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
namespace text = ::core::net::ip_addr::text;

bool Display<Ipv4Addr>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const Ipv4Addr*>(value);
    // The direct path skips the buffer; true from the writer means the sink failed.
    if (!text::wants_padding(f)) return text::write_v4(f, a);
    DisplayBuffer<15> buf;
    (void)text::write_v4(buf, a);  // 15 bytes is the longest form
    return f.pad(buf.as_str());
}

bool Debug<Ipv4Addr>::fmt(const void* value, Formatter& f) { return Display<Ipv4Addr>::fmt(value, f); }

// Here `value` points to a pointer to the address, so it is read once before forwarding.
bool Display<const Ipv4Addr*>::fmt(const void* value, Formatter& f) {
    return Display<Ipv4Addr>::fmt(*static_cast<const Ipv4Addr* const*>(value), f);
}

bool Display<Ipv6Addr>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const Ipv6Addr*>(value);
    if (!text::wants_padding(f)) return text::write_v6(f, a);
    // Eight groups of four digits and seven colons make 39 bytes; the IPv4-mapped form needs at
    // most 7 + 15 = 22.
    DisplayBuffer<39> buf;
    (void)text::write_v6(buf, a);  // 39 bytes is the longest form
    return f.pad(buf.as_str());
}

bool Debug<Ipv6Addr>::fmt(const void* value, Formatter& f) { return Display<Ipv6Addr>::fmt(value, f); }

bool Display<const Ipv6Addr*>::fmt(const void* value, Formatter& f) {
    return Display<Ipv6Addr>::fmt(*static_cast<const Ipv6Addr* const*>(value), f);
}

bool Display<IpAddr>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const IpAddr*>(value);
    // Only the member that the tag selects may be read. The formatter is passed on unchanged, so
    // width and precision are applied once, by the inner Display.
    return a.is_ipv4() ? Display<Ipv4Addr>::fmt(&a.v4, f) : Display<Ipv6Addr>::fmt(&a.v6, f);
}

bool Debug<IpAddr>::fmt(const void* value, Formatter& f) { return Display<IpAddr>::fmt(value, f); }

}  // namespace core::fmt
