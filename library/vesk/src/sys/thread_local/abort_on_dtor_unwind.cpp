#include <vesk/sys/thread_local/abort_on_dtor_unwind.hpp>

#include <vesk/process/exit.hpp>
#include <vesk/sys/pal/unix/try.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::sys::thread_local_::abort_on_dtor_unwind {

void DtorUnwindGuard::drop() {
    static constexpr char line[] = "fatal runtime error: thread local panicked on drop, aborting\n";
    ::vesk::sys::stdio::unix::write_all_raw(::core::Str(line, sizeof(line) - 1));
    ::vesk::process::abort();
}

namespace {
// The exception is not released: the process ends here.
void on_unwind(void*, void*) { DtorUnwindGuard::drop(); }
}  // namespace

void call_aborting_on_unwind(void (*fn)(void*), void* data) {
    ::vesk::sys::pal::unix::do_try(fn, data, &on_unwind);
}

}  // namespace vesk::sys::thread_local_::abort_on_dtor_unwind
