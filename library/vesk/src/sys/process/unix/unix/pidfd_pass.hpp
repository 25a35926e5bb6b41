// Handing a child's process descriptor to its parent over the status
// channel: one packet with no payload and, when the child got one, the
// descriptor as SCM_RIGHTS control data.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>

namespace vesk::sys::process::unix::unix::pidfd_pass {

// In the forked child: opens its own descriptor and sends it (or nothing
// when the open failed). Any failure to send is fatal for the child.
void send_pidfd(i32 sock);

// In the parent: the received descriptor (close-on-exec), or -1.
i32 recv_pidfd(i32 sock);

}  // namespace vesk::sys::process::unix::unix::pidfd_pass

#pragma pop_macro("unix")
