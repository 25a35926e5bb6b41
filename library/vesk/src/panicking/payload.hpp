// Panic payloads: the boxed value a panic carries, the interface through
// which the runtime reaches a panic's payload before it is boxed, and the
// library's own payload types.
//
// A payload box (`Box<dyn Any + Send>`) is a data pointer and a dispatch
// table laid out [drop or null, size, alignment, type_id]; a size of 0
// means nothing was allocated. Passed across the library boundary as the
// plain two-word RawBoxAny (returned in two registers).
#pragma once

#include <core/any.hpp>
#include <core/fmt/rt.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <alloc/boxed.hpp>
#include <alloc/string.hpp>

namespace vesk::panicking {

using ::core::any::AnyVTable;
using PayloadTypeId = ::core::any::TypeId;
// A borrowed view of a payload.
using AnyRef = ::core::any::DynAny;

struct RawBoxAny {
    void* data;
    const AnyVTable* vtable;
};
static_assert(sizeof(RawBoxAny) == 16);

using BoxAny = ::alloc::boxed::BoxDyn<AnyVTable>;

using ::core::any::TYPE_ID_STR;
using ::core::any::TYPE_ID_STRING;
using ::core::any::TYPE_ID_UNIT;

// The Any table of a payload type T with identity ID.
template <class T, u128 ID>
struct AnyTable {
    static PayloadTypeId type_id(const void*) { return PayloadTypeId{ID}; }
    static void drop(void* p) { static_cast<T*>(p)->~T(); }
    static constexpr AnyVTable VTABLE{std::is_trivially_destructible_v<T> ? nullptr : &drop,
                                      std::is_empty_v<T> ? 0 : sizeof(T), alignof(T), &type_id};
};

// Tables of the recognised types (defined in the library, so every copy
// of a payload of these types has the same identity operation).
extern const AnyVTable STR_ANY_VTABLE;
extern const AnyVTable STRING_ANY_VTABLE;
extern const AnyVTable UNIT_ANY_VTABLE;

// Moves `value` into a fresh payload box behind `vtable`.
template <class T>
RawBoxAny box_payload(T&& value, const AnyVTable* vtable) {
    BoxAny b = BoxAny::new_(static_cast<T&&>(value), vtable);
    return RawBoxAny{b.into_raw(), vtable};
}

// Runs the payload's destructor, then releases its block (size not 0).
void drop_payload(RawBoxAny payload);

// The message of a payload: the text of a static text reference or of a
// String, else "Box<dyn Any>".
::core::Str payload_as_str(AnyRef payload);

// `core::panic::PanicPayload`: what the runtime knows of a panic's payload
// before it is boxed: [drop, size, alignment, fmt (Display), take_box, get,
// as_str].
struct PanicPayloadVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    bool (*fmt)(void* self, ::core::fmt::Formatter& f);
    RawBoxAny (*take_box)(void* self);
    AnyRef (*get)(void* self);
    ::core::option::Option<::core::Str> (*as_str)(void* self);
};
static_assert(sizeof(PanicPayloadVTable) == 56);

struct PanicPayload {
    void* data;
    const PanicPayloadVTable* vtable;
};

}  // namespace vesk::panicking

namespace vesk::panicking::panic_handler {

// The payload of a panic whose message is one static text.
struct StaticStrPayload {
    ::core::Str text;
    static const PanicPayloadVTable VTABLE;
};

// The payload of a formatted message: the request, formatted into a String
// at most once (by get or take_box, whichever comes first).
struct FormatStringPayload {
    const ::core::fmt::Arguments* message;
    ::core::option::Option<::alloc::string::String> string;
    static const PanicPayloadVTable VTABLE;
};

}  // namespace vesk::panicking::panic_handler

namespace vesk::panicking::begin_panic_ {

// The payload of begin_panic: a static text, taken out by take_box.
// Reaching an absent text aborts the process.
struct Payload {
    ::core::option::Option<::core::Str> inner;
    static const PanicPayloadVTable VTABLE;
};

}  // namespace vesk::panicking::begin_panic_

namespace vesk::panicking::resume_unwind_ {

// The payload of resume_unwind: a box being raised again. take_box hands
// it out and leaves an empty box of the unit type behind.
struct RewrapBox {
    RawBoxAny box;
    static const PanicPayloadVTable VTABLE;
};

}  // namespace vesk::panicking::resume_unwind_
