#include <vesk/sys/thread_local/abort_on_dtor_unwind.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <core/panicking/trampoline.hpp>

namespace vesk::sys::thread_local_::abort_on_dtor_unwind {

void DtorUnwindGuard::drop() {
    ::vesk::sys::pal::unix::fatal("thread local panicked on drop");
}

namespace {
// The exception is not released: the process ends here.
void on_unwind(void*, void*) { DtorUnwindGuard::drop(); }
}  // namespace

void call_aborting_on_unwind(void (*fn)(void*), void* data) {
    ::core::panicking::trampoline::do_try(fn, data, &on_unwind);
}

}  // namespace vesk::sys::thread_local_::abort_on_dtor_unwind
