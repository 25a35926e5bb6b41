// Asynchronous-task wake handles: a raw waker (a data pointer and a table
// of four functions) wrapped as a Waker, a LocalWaker, and the Context that
// hands a task its Waker. Building wakers is the program's generic code;
// the library gives their Debug forms and the tables of wakers whose data
// pointer is itself a function taking no arguments.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::task::wake {

struct RawWakerVTable;

struct RawWaker {
    const void* data;
    const RawWakerVTable* vtable;
};

// In this order: clone, wake, wake_by_ref, drop.
struct RawWakerVTable {
    RawWaker (*clone)(const void* data);
    void (*wake)(const void* data);
    void (*wake_by_ref)(const void* data);
    void (*drop)(const void* data);
};
static_assert(sizeof(RawWakerVTable) == 32);

struct Waker {
    RawWaker waker;

    void wake_by_ref() const { waker.vtable->wake_by_ref(waker.data); }

    // The tables of a waker whose data pointer is a `void()` function.
    struct from_fn_ptr {
        static const RawWakerVTable VTABLE;
    };
};

struct LocalWaker {
    RawWaker waker;

    struct from_fn_ptr {
        static const RawWakerVTable VTABLE;
    };
};

struct Context {
    const Waker* waker;
};

}  // namespace core::task::wake

// Waker { data: 0x.., vtable: 0x.. } (and LocalWaker); Context { waker: .. };
// a table pointer in the pointer form.
namespace core::fmt {
KELM_FMT_FORM(Debug, ::core::task::wake::Waker);
KELM_FMT_FORM(Debug, ::core::task::wake::LocalWaker);
KELM_FMT_FORM(Debug, ::core::task::wake::Context);
KELM_FMT_FORM(Debug, const ::core::task::wake::RawWakerVTable*);
template <>
struct Debug<const ::core::task::wake::Waker*> {
    static bool fmt(const void* value, Formatter& f) {
        return Debug<::core::task::wake::Waker>::fmt(*static_cast<const ::core::task::wake::Waker* const*>(value), f);
    }
};
}  // namespace core::fmt
