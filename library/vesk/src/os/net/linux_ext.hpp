// `vesk::os::net::linux_ext`: socket options only Linux has.
#pragma once

#include <vesk/os/net/linux_ext/tcp.hpp>
