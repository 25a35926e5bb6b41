#include <panic_unwind/imp.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <alloc/alloc.hpp>
#include <vesk/sys/personality/gcc.hpp>

namespace panic_unwind::imp {

// Only its address matters.
const u8 EXCEPTION_OWNER_TAG = 0;

}  // namespace panic_unwind::imp

namespace panic_unwind::imp::panic {

void exception_cleanup(_Unwind_Reason_Code, _Unwind_Exception* exception) {
    Exception* e = reinterpret_cast<Exception*>(exception);
    ::vesk::panicking::drop_payload(e->payload);
    __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(e), sizeof(Exception), alignof(Exception));
    __kelmc::__kelm_drop_panic();
}

}  // namespace panic_unwind::imp::panic

namespace __kelmc {

using ::panic_unwind::imp::Exception;

u32 __kelm_start_panic(::vesk::panicking::PanicPayload payload) {
    ::vesk::panicking::RawBoxAny box = payload.vtable->take_box(payload.data);
    __kelm_no_alloc_shim_is_unstable_v2();
    Exception* e = reinterpret_cast<Exception*>(__kelm_alloc(sizeof(Exception), alignof(Exception)));
    if (e == nullptr) {
        ::vesk::panicking::drop_payload(box);
        ::alloc::alloc::handle_alloc_error({sizeof(Exception), alignof(Exception)});
    }
    *e = Exception{::panic_unwind::imp::PANIC_EXCEPTION_CLASS,
                   &::panic_unwind::imp::panic::exception_cleanup,
                   0,
                   0,
                   &::panic_unwind::imp::EXCEPTION_OWNER_TAG,
                   box};
    (void)::vesk::sys::personality::gcc::take_search_phase_failure();
    // Returns only on failure. Its return value is not used: on ppc64le the
    // unwinder returns a garbage code when the raise fails, so the code is
    // reconstructed from what the personality routine saw. Either a frame
    // failed the search phase, or the walk reached the end of the stack
    // without finding a handler.
    (void)_Unwind_RaiseException(reinterpret_cast<_Unwind_Exception*>(e));
    return ::vesk::sys::personality::gcc::take_search_phase_failure() ? _URC_FATAL_PHASE1_ERROR
                                                                       : _URC_END_OF_STACK;
}

::vesk::panicking::RawBoxAny __kelm_panic_cleanup(void* exception) {
    Exception* e = static_cast<Exception*>(exception);
    if (e->class_ != ::panic_unwind::imp::PANIC_EXCEPTION_CLASS) {
        _Unwind_DeleteException(static_cast<_Unwind_Exception*>(exception));
        __kelm_foreign_exception();
    }
    // A panic of another runtime copy: its memory and payload belong to
    // that copy's allocator and types, so it is not touched.
    if (e->owner_tag != &::panic_unwind::imp::EXCEPTION_OWNER_TAG) __kelm_foreign_exception();
    ::vesk::panicking::RawBoxAny payload = e->payload;
    __kelm_dealloc(reinterpret_cast<u8*>(e), sizeof(Exception), alignof(Exception));
    return payload;
}

// These run when the unwinder itself is in an unknown state: the fatal
// line takes no lock and allocates nothing.
void __kelm_drop_panic() { ::vesk::sys::pal::unix::fatal("Kelm panics must be rethrown"); }

void __kelm_foreign_exception() { ::vesk::sys::pal::unix::fatal("Kelm cannot catch foreign exceptions"); }

}  // namespace __kelmc
