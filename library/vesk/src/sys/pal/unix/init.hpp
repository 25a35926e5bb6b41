// Process preparation done once by start-up: the standard descriptors,
// the SIGPIPE disposition and the cached page size.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>

namespace vesk::sys::pal::unix {

// Set when the program chose a SIGPIPE policy other than the runtime
// default; while clear, spawned children get SIGPIPE's default action back.
extern bool SIGPIPE_POLICY_CHOSEN;

// sysconf(_SC_PAGESIZE), stored at start-up.
extern usize CACHED_PAGE_SIZE;

// Reopens each closed standard descriptor on "/dev/null" (read-write, not
// close-on-exec); an open descriptor is never touched.
void sanitize_standard_fds();

// Applies the SigpipePolicy byte. A byte above 3 is a broken precondition.
void reset_sigpipe(u8 policy);

}  // namespace vesk::sys::pal::unix

#pragma pop_macro("unix")
