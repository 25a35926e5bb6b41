// `vesk::os::unix::net`: Unix-domain sockets: addresses, streams,
// listeners, datagram sockets, peer credentials and control messages.
#pragma once

#include <vesk/os/unix/net/addr.hpp>
#include <vesk/os/unix/net/ancillary.hpp>
#include <vesk/os/unix/net/datagram.hpp>
#include <vesk/os/unix/net/listener.hpp>
#include <vesk/os/unix/net/stream.hpp>
#include <vesk/os/unix/net/ucred.hpp>
