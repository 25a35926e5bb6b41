// `vesk::os::net::linux_ext`: what only Linux has: abstract Unix-domain
// names and socket options.
#pragma once

#include <vesk/os/net/linux_ext/addr.hpp>
#include <vesk/os/net/linux_ext/socket.hpp>
#include <vesk/os/net/linux_ext/tcp.hpp>
