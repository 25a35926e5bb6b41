// `vesk::os::net::linux_ext::tcp::TcpStreamExt`: TCP_QUICKACK and
// TCP_DEFER_ACCEPT on a stream.
#pragma once

#include <core/time.hpp>
#include <vesk/io.hpp>
#include <vesk/net/tcp.hpp>

namespace vesk::os::net::linux_ext::tcp {

// Static functions that take the stream as an argument and forward to its platform socket, so
// TcpStream itself stays free of Linux-only options.
struct TcpStreamExt {
    static ::vesk::io::Result<::core::Unit> set_quickack(const ::vesk::net::tcp::TcpStream& s, bool on) {
        // Not a lasting setting: the kernel may leave quick-ack mode later by itself.
        return s.as_inner().set_quickack(on);
    }
    static ::vesk::io::Result<bool> quickack(const ::vesk::net::tcp::TcpStream& s) { return s.as_inner().quickack(); }
    // Whole seconds, capped at 2,147,483,647; the nanoseconds are dropped.
    static ::vesk::io::Result<::core::Unit> set_deferaccept(const ::vesk::net::tcp::TcpStream& s, ::core::time::Duration d) {
        return s.as_inner().set_deferaccept(d);
    }
    static ::vesk::io::Result<::core::time::Duration> deferaccept(const ::vesk::net::tcp::TcpStream& s) {
        // Can differ from the value set, because the kernel stores the time as a number of
        // retransmissions.
        return s.as_inner().deferaccept();
    }
};

}  // namespace vesk::os::net::linux_ext::tcp
