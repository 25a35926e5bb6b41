#include <vesk/sys/thread_local/destructors/linux_like.hpp>

extern "C" {
// Weak: present in every C library this runs on, but a static or older one
// may lack it, and then the fallback list takes over.
int __cxa_thread_atexit_impl(void (*dtor)(void*), void* obj, void* dso_symbol) __attribute__((weak));
// Identifies this shared object to the C library (from the start files).
extern void* __dso_handle __attribute__((visibility("hidden")));
}

namespace vesk::sys::thread_local_::destructors::linux_like {

void register_(void* data, ::vesk::sys::thread_local_::destructors::list::Dtor dtor) {
    if (__cxa_thread_atexit_impl != nullptr) {
        __cxa_thread_atexit_impl(dtor, data, &__dso_handle);
        return;
    }
    ::vesk::sys::thread_local_::destructors::list::register_fallback(data, dtor);
}

}  // namespace vesk::sys::thread_local_::destructors::linux_like
