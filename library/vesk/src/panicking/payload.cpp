/*
 * Supplies the dispatch tables through which the panic runtime shows, borrows or boxes a payload
 * of four kinds: a static text, a message formatted on demand, a text that can be taken once, and
 * a box being raised again. Each table's functions receive the payload as an untyped pointer and
 * cast it back to their own type, so a table may only be paired with data of that type. Boxing
 * yields a data pointer with an Any table, whose type identity later lets `payload_as_str` find
 * the text again, and `drop_payload` ends the box's life.
 */
#include <vesk/panicking/payload.hpp>

#include <core/fmt.hpp>
#include <vesk/process/exit.hpp>

namespace vesk::panicking {

namespace {
void drop_string(void* p) { static_cast<::alloc::string::String*>(p)->~String(); }
}  // namespace

const AnyVTable STR_ANY_VTABLE{nullptr, sizeof(::core::Str), alignof(::core::Str),
                               &::core::any::Any<::core::Str>::type_id};
const AnyVTable STRING_ANY_VTABLE{&drop_string, sizeof(::alloc::string::String), alignof(::alloc::string::String),
                                  &::core::any::Any<::alloc::string::String>::type_id};
const AnyVTable UNIT_ANY_VTABLE{nullptr, 0, 1, &::core::any::Any<::core::Unit>::type_id};

// Ownership passes to the local box, whose destructor does the work at the closing brace; the
// caller must not use or drop the same pair again.
void drop_payload(RawBoxAny payload) { BoxAny owned(payload.data, payload.vtable); }

::core::Str payload_as_str(AnyRef payload) {
    // The identity check has to come before the casts, as `data` is untyped. A text found in a
    // String is borrowed from it and is valid only as long as the payload lives.
    PayloadTypeId id = payload.type_id();
    if (id == TYPE_ID_STR) return *static_cast<const ::core::Str*>(payload.data);
    if (id == TYPE_ID_STRING) return static_cast<const ::alloc::string::String*>(payload.data)->as_str();
    return ::core::Str("Box<dyn Any>");
}

namespace {

using ::core::Str;
using ::core::fmt::Formatter;
using ::core::option::Option;

KELM_INLINE bool write_text(Formatter& f, Str s) { return f.sink_vtable->write_str(f.sink, s); }

// Used by the tables whose payload does not offer its text through `as_str`; callers have to go
// through `fmt` or `get` for those.
Option<Str> no_str(void*) { return ::core::option::None; }

}  // namespace

}  // namespace vesk::panicking

namespace vesk::panicking::panic_handler {

namespace {

using ::core::Str;
using ::core::fmt::Formatter;
using ::core::option::Option;

StaticStrPayload& sp(void* self) { return *static_cast<StaticStrPayload*>(self); }

bool static_fmt(void* self, Formatter& f) { return write_text(f, sp(self).text); }
// Boxes a copy of the text reference, so the payload keeps its text and stays usable afterwards.
RawBoxAny static_take_box(void* self) { return box_payload(Str(sp(self).text), &STR_ANY_VTABLE); }
AnyRef static_get(void* self) { return AnyRef{&sp(self).text, &STR_ANY_VTABLE}; }
Option<Str> static_as_str(void* self) { return Option<Str>(sp(self).text); }

FormatStringPayload& fp(void* self) { return *static_cast<FormatStringPayload*>(self); }

::alloc::string::String& fill(FormatStringPayload& p) {
    // The first caller pays for the formatting and later ones get the stored String. `message` is
    // only borrowed, so the arguments must still be alive at that first call.
    if (p.string.is_none()) {
        ::alloc::string::String s;
        // Writing into a String cannot fail; a formatting trait that fails
        // anyway leaves what it wrote.
        (void)::core::fmt::write(&s, &::core::fmt::write_vtable<::alloc::string::String>, *p.message);
        p.string = Option<::alloc::string::String>(static_cast<::alloc::string::String&&>(s));
    }
    return p.string.value();
}

bool format_fmt(void* self, Formatter& f) {
    FormatStringPayload& p = fp(self);
    // Reuses the String if one was already built; otherwise formats straight into the sink and
    // stores nothing, so merely displaying the message does not create the String.
    if (p.string.is_some()) return write_text(f, p.string.value().as_str());
    return ::core::fmt::write(f.sink, f.sink_vtable, *p.message);
}
// Moves the String out, formatting it first if needed. The option itself stays filled, so the
// message is not formatted a second time.
RawBoxAny format_take_box(void* self) {
    ::alloc::string::String taken(static_cast<::alloc::string::String&&>(fill(fp(self))));
    return box_payload(static_cast<::alloc::string::String&&>(taken), &STRING_ANY_VTABLE);
}
AnyRef format_get(void* self) { return AnyRef{&fill(fp(self)), &STRING_ANY_VTABLE}; }
// Ends the payload's life in place, with its String if there is one; the storage remains the
// caller's.
void format_drop(void* self) { fp(self).~FormatStringPayload(); }

}  // namespace

const PanicPayloadVTable StaticStrPayload::VTABLE{nullptr,      sizeof(StaticStrPayload), alignof(StaticStrPayload),
                                                  &static_fmt,  &static_take_box,         &static_get,
                                                  &static_as_str};
const PanicPayloadVTable FormatStringPayload::VTABLE{
    &format_drop,   sizeof(FormatStringPayload), alignof(FormatStringPayload), &format_fmt, &format_take_box,
    &format_get,    &no_str};

}  // namespace vesk::panicking::panic_handler

namespace vesk::panicking::begin_panic_ {

namespace {

using ::core::Str;
using ::core::fmt::Formatter;
using ::core::option::Option;

Str& text(void* self) {
    Payload& p = *static_cast<Payload*>(self);
    // After `payload_take_box` has emptied `inner`, a further `fmt`, `get` or `take_box` ends
    // here.
    if (p.inner.is_none()) ::vesk::process::abort();
    return p.inner.value();
}

bool payload_fmt(void* self, Formatter& f) { return write_text(f, text(self)); }
RawBoxAny payload_take_box(void* self) {
    // The text is copied out before the reset, because `text` returns a reference into the option
    // being cleared.
    Str t = text(self);
    static_cast<Payload*>(self)->inner.reset();
    return box_payload(Str(t), &STR_ANY_VTABLE);
}
AnyRef payload_get(void* self) { return AnyRef{&text(self), &STR_ANY_VTABLE}; }

}  // namespace

const PanicPayloadVTable Payload::VTABLE{nullptr,           sizeof(Payload), alignof(Payload), &payload_fmt,
                                         &payload_take_box, &payload_get,    &no_str};

}  // namespace vesk::panicking::begin_panic_

namespace vesk::panicking::resume_unwind_ {

namespace {

using ::core::Str;
using ::core::fmt::Formatter;

RewrapBox& rb(void* self) { return *static_cast<RewrapBox*>(self); }

// Prints the fixed text without looking into the box, even when it holds a string.
bool rewrap_fmt(void*, Formatter& f) { return write_text(f, Str("Box<dyn Any>")); }
RawBoxAny rewrap_take_box(void* self) {
    RawBoxAny out = rb(self).box;
    // An empty box of the unit type: nothing allocated, nothing to drop.
    rb(self).box = RawBoxAny{reinterpret_cast<void*>(alignof(::core::Unit)), &UNIT_ANY_VTABLE};
    // The caller now owns the box. Since the payload holds the unit box instead, the later
    // `rewrap_drop` does not free what was handed out.
    return out;
}
AnyRef rewrap_get(void* self) { return AnyRef{rb(self).box.data, rb(self).box.vtable}; }
void rewrap_drop(void* self) { drop_payload(rb(self).box); }

}  // namespace

const PanicPayloadVTable RewrapBox::VTABLE{&rewrap_drop,     sizeof(RewrapBox), alignof(RewrapBox), &rewrap_fmt,
                                           &rewrap_take_box, &rewrap_get,       &no_str};

}  // namespace vesk::panicking::resume_unwind_
