// Registration of thread-local destructors: through the C library's own
// thread-exit list when it has one, else through the fallback list.
#pragma once

#include <core/primitive.hpp>
#include <vesk/sys/thread_local/destructors/list.hpp>

namespace vesk::sys::thread_local_::destructors::linux_like {

// Arranges for dtor(data) to run when the calling thread exits. With the C
// library's registration, destructors run most recently registered first.
void register_(void* data, ::vesk::sys::thread_local_::destructors::list::Dtor dtor);

}  // namespace vesk::sys::thread_local_::destructors::linux_like
