// `vesk::sys::net::connection::socket`: the socket types over the platform
// socket.
#pragma once

#include <vesk/sys/net/connection/socket/unix.hpp>
