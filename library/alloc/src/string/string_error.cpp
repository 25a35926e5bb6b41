/*
 * Turns a message text into a boxed error that is driven through a table of function pointers.
 * from_str and from_cow first obtain an owned String, and from_string then pairs the record with
 * STRING_ERROR_VTABLE. The table's drop, debug and display receive an untyped pointer and cast it
 * back to StringError, so the table must only accompany such a record.
 */
#include <alloc/string/string_error.hpp>

namespace alloc::string::string_error {

namespace {

const StringError* self_of(const void* p) { return static_cast<const StringError*>(p); }

// Ends the record's lifetime only; the memory that held it is not released here.
void drop(void* p) { static_cast<StringError*>(p)->~StringError(); }

bool debug(const void* p, core::fmt::Formatter& f) {
    core::Str s = self_of(p)->message.as_str();
    return core::fmt::Debug<core::Str>::fmt(&s, f);
}

bool display(const void* p, core::fmt::Formatter& f) {
    core::Str s = self_of(p)->message.as_str();
    return core::fmt::Display<core::Str>::fmt(&s, f);
}

core::error::DynError none(const void*) { return {nullptr, nullptr}; }
core::any::TypeId type_id(const void*) { return TYPE_ID_STRING_ERROR; }
core::Str description(const void*) { return core::Str("description() is deprecated; use Display"); }
void provide(const void*, core::error::Request*) {}

// The Display-only table: [drop, size, align, fmt].
struct DisplayVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    core::fmt::FormatFn fmt;
};
constexpr DisplayVTable DISPLAY_VTABLE{&drop, sizeof(StringError), alignof(StringError), &display};

}  // namespace

// Entries are positional and must follow the field order of ErrorVTable; size and alignment must
// describe the same type that drop destroys.
const core::error::ErrorVTable STRING_ERROR_VTABLE{
    &drop, sizeof(StringError), alignof(StringError), &debug, &display, &DISPLAY_VTABLE,
    &none, &type_id, &description, &none, &provide,
};

BoxDynError from_string(::alloc::string::String message) {
    // The cast makes the message an rvalue, so its buffer moves into the record.
    return BoxDynError::new_(StringError{static_cast<::alloc::string::String&&>(message)}, &STRING_ERROR_VTABLE);
}

BoxDynError from_str(core::Str message) { return from_string(::alloc::string::String::from(message)); }

BoxDynError from_cow(::alloc::borrow::Cow<core::Str> message) { return from_string(message.into_owned()); }

}  // namespace alloc::string::string_error

bool core::fmt::Debug<::alloc::string::string_error::BoxDynError>::fmt(const void* value, Formatter& f) {
    auto* b = static_cast<const ::alloc::string::string_error::BoxDynError*>(value);
    return b->vtable()->debug(b->data(), f);
}
