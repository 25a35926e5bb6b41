/*
 * Runs or discards a boxed start closure, and manages the heap record that carries it to a new
 * thread together with the thread handle. drop_box destroys both fields and then the box, whereas
 * free_box returns only the memory and expects the fields to be gone already. Freeing is left to
 * guard destructors, so it also happens when a closure unwinds.
 */
#include <vesk/thread/lifecycle.hpp>

#include <new>

#include <alloc/alloc.hpp>

namespace vesk::thread::lifecycle {

namespace spawn_unchecked_::closure_0 {
usize MIN = 0;
}

namespace {

void free_start_box(const BoxedStart& s) {
    // A zero-sized closure owns no allocation, so its data pointer must not reach the deallocator.
    if (s.vtable->size != 0) __kelmc::__kelm_dealloc(static_cast<u8*>(s.data), s.vtable->size, s.vtable->align);
}

// Frees the box even when the closure (or its destructor) unwinds.
struct FreeOnExit {
    const BoxedStart* s;
    ~FreeOnExit() noexcept(false) { free_start_box(*s); }
};

}  // namespace

void BoxedStart::call_and_free() {
    FreeOnExit guard{this};
    vtable->call_once(data);
}

void BoxedStart::drop_and_free() {
    FreeOnExit guard{this};
    if (vtable->drop != nullptr) vtable->drop(data);
}

ThreadInit* ThreadInit::box_new(::vesk::thread::thread::Thread handle, BoxedStart start) {
    u8* p = __kelmc::__kelm_alloc(sizeof(ThreadInit), alignof(ThreadInit));
    if (p == nullptr) ::alloc::alloc::handle_alloc_error({sizeof(ThreadInit), alignof(ThreadInit)});
    return ::new (p) ThreadInit{static_cast<::vesk::thread::thread::Thread&&>(handle), start};
}

void ThreadInit::drop_box(ThreadInit* init) {
    struct Rest {
        ThreadInit* init;
        ~Rest() noexcept(false) {
            // BoxedStart has no destructor of its own, so this releases just the handle and cannot
            // drop the closure a second time.
            init->~ThreadInit();
            free_box(init);
        }
    } rest{init};
    init->rust_start.drop_and_free();
}

void ThreadInit::free_box(ThreadInit* init) {
    __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(init), sizeof(ThreadInit), alignof(ThreadInit));
}

}  // namespace vesk::thread::lifecycle
