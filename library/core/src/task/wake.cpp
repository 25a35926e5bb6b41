/*
 * Supplies the tables for wakers whose data pointer is itself a function, and the Debug output of
 * wakers, contexts and table pointers. A clone made through either table points back at that same
 * table, so copies behave like the original. Both waker types print through one helper that wraps
 * the raw pointers in a local type, while a context passes its waker on as a nested field.
 */
#include <core/task/wake.hpp>

#include <core/fmt.hpp>
#include <core/fmt/builders.hpp>

namespace core::task::wake {

namespace {

// The copy keeps the function pointer and names its own wrapper's table, which is why the two
// waker types need separate clone functions.
RawWaker clone_waker(const void* data) { return RawWaker{data, &Waker::from_fn_ptr::VTABLE}; }
RawWaker clone_local(const void* data) { return RawWaker{data, &LocalWaker::from_fn_ptr::VTABLE}; }
// wake and wake_by_ref alike: the data pointer is the function to call.
void call_fn(const void* data) { reinterpret_cast<void (*)()>(const_cast<void*>(data))(); }
// The data is the address of a function and owns nothing, so there is nothing to release.
void drop_nothing(const void*) {}

}  // namespace

const RawWakerVTable Waker::from_fn_ptr::VTABLE{&clone_waker, &call_fn, &call_fn, &drop_nothing};
const RawWakerVTable LocalWaker::from_fn_ptr::VTABLE{&clone_local, &call_fn, &call_fn, &drop_nothing};

}  // namespace core::task::wake

namespace {

// A pointer shown as the pointer form.
struct Ptr {
    const void* p;
};

}  // namespace

namespace core::fmt {
template <>
struct Debug<Ptr> {
    static bool fmt(const void* value, Formatter& f) {
        return pointer_fmt_inner(reinterpret_cast<usize>(static_cast<const Ptr*>(value)->p), f);
    }
};
}  // namespace core::fmt

namespace {

bool raw_waker_struct(::core::Str name, const ::core::task::wake::RawWaker& w, ::core::fmt::Formatter& f) {
    Ptr data{w.data}, vtable{w.vtable};
    return f.debug_struct(name).field("data", data).field("vtable", vtable).finish();
}

}  // namespace

bool core::fmt::Debug<::core::task::wake::Waker>::fmt(const void* value, Formatter& f) {
    return raw_waker_struct(::core::Str("Waker"), static_cast<const ::core::task::wake::Waker*>(value)->waker, f);
}

bool core::fmt::Debug<::core::task::wake::LocalWaker>::fmt(const void* value, Formatter& f) {
    return raw_waker_struct(::core::Str("LocalWaker"), static_cast<const ::core::task::wake::LocalWaker*>(value)->waker, f);
}

bool core::fmt::Debug<::core::task::wake::Context>::fmt(const void* value, Formatter& f) {
    // The stored pointer is dereferenced below, so a context must hold a non-null waker when it is
    // formatted.
    const ::core::task::wake::Waker* w = static_cast<const ::core::task::wake::Context*>(value)->waker;
    return f.debug_struct("Context").field("waker", *w).finish();
}

bool core::fmt::Debug<const ::core::task::wake::RawWakerVTable*>::fmt(const void* value, Formatter& f) {
    // `value` points to the table pointer, so one dereference yields the address to print; the
    // table itself is not read.
    return pointer_fmt_inner(reinterpret_cast<usize>(*static_cast<const ::core::task::wake::RawWakerVTable* const*>(value)), f);
}
