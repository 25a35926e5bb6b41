// `vesk::sys::net::connection`: connections over sockets.
#pragma once

#include <vesk/sys/net/connection/socket.hpp>
